// The real window over the real encoder: files from the command line and
// from a drop, runs of one and of all files, their rows, results on disk and
// status texts; Pause, Stop and closing during a run.
#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <set>

#include "FakeEncoderPort.h"
#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/KeepAwake.h"
#include "ui/MainActions.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/FileListView.h"

namespace qnbtest {
namespace {

using qnb::TFileListModel;

QString Cell(qnb::TMainForm& w, int row, int column) {
  return w.FileList().data(w.FileList().index(row, column)).toString();
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class WindowRunTest : public WindowTest {
 protected:
  // A copy of a tone in the test's folder (fixtures must stay unchanged).
  fs::path Tone(const std::string& name, double seconds, int channels = 2) {
    const fs::path target = dir / name;
    fs::copy_file(ToneWav(seconds, 44100, channels), target);
    return target;
  }

  void ChooseMp3(int kbps = 64) {
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = kbps;
    window->ApplyParams(p);
  }

  void ExpectStatus(const QString& text, QRgb rgb) {
    EXPECT_EQ(window->Status().StatusText(), text);
    EXPECT_EQ(window->Status().StatusColor().rgb() & 0xFFFFFF, rgb & 0xFFFFFF)
        << text.toStdString();
  }
};

TEST_F(WindowRunTest, CommandLineFilesCompressAllDoneRowsAndResults) {
  const fs::path a = Tone("first.wav", 1.0);
  const fs::path b = Tone("second.wav", 2.0, 1);
  const fs::path broken = BrokenFile(BrokenKind::TextAsWav);
  const fs::path notText = dir / "notes.txt";
  std::ofstream(notText) << "not media";
  Open(nullptr, {Q(a), Q(b), Q(broken), Q(notText), Q(dir / "missing.wav")});
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_EQ(Cell(*window, 0, TFileListModel::colFileName), "first.wav");
  EXPECT_EQ(Cell(*window, 2, TFileListModel::colStatus), "Error");
  // Named as what it is before the library's detail.
  const QString comment = Cell(*window, 2, TFileListModel::colComment);
  EXPECT_TRUE(comment.startsWith("File load error: Not an audio or video file, or damaged ("))
      << comment.toStdString();
  EXPECT_TRUE(comment.contains("Invalid data found")) << comment.toStdString();
  // The first file added is selected.
  EXPECT_EQ(window->FileListView().SelectedRow(), 0);
  ExpectStatus("Ready to compress.", 0x008000);

  ChooseMp3();
  ASSERT_TRUE(window->Actions().CompressAllAction->isEnabled());
  window->Actions().CompressAllAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  // The text given a sound's name failed, as the command line counts it.
  ExpectStatus("Batch compressing:  Done.  Successfully processed: 2 files. Failed: 1 files.",
               0x008000);

  const qnb::TEngineSnapshot s = View();
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(*window, row, TFileListModel::colStatus), "Done");
    const fs::path result = s.Jobs[std::size_t(row)].ResultFile;
    ASSERT_TRUE(fs::exists(result)) << result;
    EXPECT_EQ(result.parent_path(), dir.path());
    EXPECT_EQ(result.extension(), ".mp3");
    const auto resultSize = std::int64_t(fs::file_size(result));
    const auto sourceSize = std::int64_t(fs::file_size(row == 0 ? a : b));
    EXPECT_GT(resultSize, 0);
    const long percent = std::lround(double(resultSize) * 100 / double(sourceSize));
    EXPECT_EQ(Cell(*window, row, TFileListModel::colRatio), QString::number(percent) + "%");
    EXPECT_EQ(Cell(*window, row, TFileListModel::colResultPath), Q(result));
  }
  EXPECT_EQ(Cell(*window, 2, TFileListModel::colStatus), "Error");
  // Nothing left to do: both compress commands are off, closing is on.
  EXPECT_FALSE(window->Actions().CompressAllAction->isEnabled());
  EXPECT_TRUE(window->Actions().FileCloseAllAction->isEnabled());
  EXPECT_TRUE(desk.warnings.empty());
}

TEST_F(WindowRunTest, DroppedFilesAreListedFoldersAndMissingNamesAreNot) {
  const fs::path tone = Tone("tone one+two.wav", 0.5);
  fs::create_directories(dir / "album.wav");
  Open();
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(Q(tone)), QUrl::fromLocalFile(Q(dir / "album.wav")),
                 QUrl::fromLocalFile(Q(dir / "gone.wav"))});
  // As a file manager's drag arrives: it enters, then drops.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  ASSERT_TRUE(WaitForRows(1));
  EXPECT_EQ(Cell(*window, 0, TFileListModel::colFileName), "tone one+two.wav");
  EXPECT_EQ(Cell(*window, 0, TFileListModel::colStatus), "Open");
  // A second drop of the same file adds no row and keeps the selection.
  window->DropUrls({QUrl::fromLocalFile(Q(tone))});
  QTest::qWait(50);
  EXPECT_EQ(View().JobCount, 1);
  EXPECT_TRUE(desk.warnings.empty());
  delete mime;
}

// The window follows the engine's own news: nothing polls, and nothing but
// the engine's changes makes it look again.
TEST_F(WindowRunTest, RunsEndReachesAnUntouchedWindowAndIdleLeavesNoTimer) {
  const fs::path tone = Tone("tone.wav", 0.5);
  Open(nullptr, {Q(tone)});
  ASSERT_TRUE(WaitForRows(1));
  ChooseMp3();
  window->Actions().EditCompressAction->trigger();
  ASSERT_TRUE(
      WaitUntil([&] { return Cell(*window, 0, TFileListModel::colStatus) == "Done"; }, kRunWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return !window->RefreshWaiting(); }, kListWaitMs));
  EXPECT_FALSE(window->Actions().EditStopAction->isEnabled());
}

TEST_F(WindowRunTest, SingleCompressThenErrorThenNoFiles) {
  const fs::path tone = Tone("single.wav", 1.0);
  Open(nullptr, {Q(tone)});
  ASSERT_TRUE(WaitForRows(1));
  ChooseMp3();
  // Compress All with one job acts as Compress.
  window->Actions().CompressAllAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  ExpectStatus("Compressed; ready to compress again.", 0x005BB7);
  EXPECT_EQ(Cell(*window, 0, TFileListModel::colStatus), "Done");
  EXPECT_TRUE(window->Actions().PlayAudioAction->isEnabled());

  // Play Audio opens the result and shows the note about players.
  window->Actions().PlayAudioAction->trigger();
  ASSERT_EQ(desk.opened.size(), 1u);
  EXPECT_EQ(desk.opened[0], QUrl::fromLocalFile(QString::fromStdString(View().Jobs[0].ResultFile)));
  ASSERT_EQ(desk.infoBoxes.size(), 1u);
  EXPECT_TRUE(desk.infoBoxes[0].startsWith("Please note: some combinations"));
  // Without an application for the file the user is told so, with the path.
  desk.openFails = true;
  window->Actions().PlayAudioAction->trigger();
  EXPECT_EQ(desk.opened.size(), 2u);
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_TRUE(desk.warnings[0].contains(QString::fromStdString(View().Jobs[0].ResultFile)))
      << desk.warnings[0].toStdString();
  EXPECT_EQ(desk.infoBoxes.size(), 1u);
  desk.openFails = false;

  // A result folder that cannot exist: the job fails with its reason.
  const fs::path blocker = dir / "blocker";
  std::ofstream(blocker) << "a file, not a folder";
  window->Naming().DestFolder = (blocker / "out").string();
  ChooseMp3(96);  // new settings: the job needs compressing again
  ASSERT_TRUE(window->Actions().EditCompressAction->isEnabled());
  window->Actions().EditCompressAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  ExpectStatus("Error! See comments in the file list for details.", 0xFF0000);
  EXPECT_EQ(Cell(*window, 0, TFileListModel::colStatus), "Error");
  EXPECT_FALSE(Cell(*window, 0, TFileListModel::colComment).isEmpty());
  EXPECT_FALSE(fs::exists(blocker / "out"));

  window->Actions().FileCloseAllAction->trigger();
  EXPECT_EQ(window->FileList().rowCount(), 0);
  ExpectStatus("No open files", 0x808080);
  EXPECT_FALSE(window->Actions().FileCloseAllAction->isEnabled());
  EXPECT_FALSE(window->Actions().FileCloseAction->isEnabled());
}

// Long files (about two seconds of work each), so that the run is surely
// still going when the test pauses it at the window's first poll; three, so
// that a stopped run has jobs it never started.
class LongRunTest : public WindowRunTest {
 protected:
  void StartLongRun(int files = 3) {
    QStringList names;
    for (int i = 1; i <= files; ++i) names << Q(Tone("long" + std::to_string(i) + ".wav", 120));
    Open(nullptr, names);
    ASSERT_TRUE(WaitForRows(files));
    ChooseMp3(128);
    window->Actions().CompressAllAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return window->Engine().Snapshot(false).Running; }, kRunWaitMs));
  }

  // Finished results stay; an unfinished one leaves nothing, not even its
  // hidden temporary file.
  void ExpectOnlyFinishedResults() {
    std::set<fs::path> finished;
    for (const qnb::TFileItem& job : View().Jobs)
      if (job.State == qnb::jsDone) finished.insert(job.ResultFile);
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_TRUE(entry.path().extension() == ".wav" || finished.count(entry.path()))
          << entry.path();
  }

  struct Enabled {
    bool compress, compressAll, pause, stop, close, closeAll, play, sysMenu;
    bool operator==(const Enabled&) const = default;
  };
  Enabled Commands() {
    const qnb::TMainActions& a = window->Actions();
    return {a.EditCompressAction->isEnabled(), a.CompressAllAction->isEnabled(),
            a.EditPauseAction->isEnabled(),    a.EditStopAction->isEnabled(),
            a.FileCloseAction->isEnabled(),    a.FileCloseAllAction->isEnabled(),
            a.PlayAudioAction->isEnabled(),    a.FileSysMenuAction->isEnabled()};
  }
};

TEST_F(LongRunTest, PauseHoldsTheRunAndStopEndsItWithoutResults) {
  StartLongRun();
  // Pause is usable from the window's next poll of the engine on.
  ASSERT_TRUE(WaitUntil([&] { return Commands().pause; }, kListWaitMs));
  window->Actions().EditPauseAction->trigger();
  ASSERT_TRUE(window->Engine().Snapshot(false).Paused);
  EXPECT_TRUE(window->Status().StatusText().endsWith(" [PAUSED]"))
      << window->Status().StatusText().toStdString();
  EXPECT_TRUE(window->Status().ProgressShown());
  // During a run only Pause and Stop are usable.
  EXPECT_EQ(Commands(), (Enabled{false, false, true, true, false, false, false, false}));
  EXPECT_TRUE(window->Actions().EditPauseAction->isChecked());
  // Paused: the keep-awake request is withdrawn at the next poll.
  EXPECT_TRUE(WaitUntil([&] { return !window->KeepAwake().Requested(); }, kListWaitMs));

  window->Actions().EditStopAction->trigger();
  // While the stop request is pending both are off.
  EXPECT_FALSE(window->Actions().EditPauseAction->isEnabled());
  EXPECT_FALSE(window->Actions().EditStopAction->isEnabled());
  ASSERT_TRUE(WaitForRunEnd());
  ExpectStatus("Batch processing stopped.", 0x000000);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(Cell(*window, row, TFileListModel::colStatus), "Open") << row;
  ExpectOnlyFinishedResults();
  EXPECT_EQ(Commands(), (Enabled{true, true, false, false, true, true, false, false}));
  EXPECT_FALSE(window->KeepAwake().Requested());
}

TEST_F(LongRunTest, ClosingDuringARunAnsweredNoKeepsItAndYesStopsAndCloses) {
  StartLongRun();
  EXPECT_TRUE(WaitUntil([&] { return window->KeepAwake().Requested(); }, kListWaitMs));
  desk.answerYes = false;
  EXPECT_FALSE(window->close());
  ASSERT_EQ(desk.questions, std::vector<QString>{"Terminate video compressing ?"});
  EXPECT_TRUE(window->isVisible());
  qnb::TEngineSnapshot s = window->Engine().Snapshot(false);
  EXPECT_TRUE(s.Running);
  EXPECT_FALSE(s.StopPending);
  EXPECT_FALSE(s.Stopped);
  EXPECT_FALSE(window->ClosePending());

  desk.answerYes = true;
  window->close();
  EXPECT_EQ(desk.questions.size(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }, kRunWaitMs));
  s = window->Engine().Snapshot(false);
  EXPECT_FALSE(s.Running);
  EXPECT_TRUE(s.Stopped);
  ExpectOnlyFinishedResults();
}

// The question on closing goes when the run ends by itself, and the window
// closes as asked.
TEST_F(LongRunTest, TheClosingQuestionClosesItselfWhenTheRunEnds) {
  StartLongRun(1);  // this run goes to its end: one file is work enough
  bool askedWhileRunning = false;
  desk.askDriver = [&](QWidget* owner, const QString& text) {
    askedWhileRunning = window->Engine().Snapshot(false).Running;
    // A question still open long after the run's end is closed here, so
    // that a window that fails to close it fails the test instead of hanging.
    QTimer::singleShot(kRunWaitMs, owner, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    return qnb::AskYesNo(owner, text);
  };
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(askedWhileRunning);
  EXPECT_EQ(desk.questions.size(), 1u);
  const qnb::TEngineSnapshot s = window->Engine().Snapshot(true);
  EXPECT_FALSE(s.Running);
  EXPECT_FALSE(s.Stopped);  // ended by itself, not stopped
  for (const qnb::TFileItem& job : s.Jobs) EXPECT_EQ(job.State, qnb::jsDone) << job.Comment;
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowRunTest, AFolderWithoutMediaIsToldOf) {
  const fs::path empty = dir / "nothing here";
  fs::create_directories(empty);
  std::ofstream(empty / "notes.txt") << "not media";
  Open();
  desk.folderAnswer = Q(empty);
  window->Actions().FileAddFolderAction->trigger();
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_EQ(desk.warnings[0], "No audio or video files found in " + Q(empty));
}

TEST_F(WindowRunTest, MissingMediaLibraryLeavesOnlyExit) {
  auto port = std::make_unique<FakeEncoderPort>();
  port->loaded = false;
  Open(std::move(port), {Q(Tone("unused.wav", 0.5))});
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_FALSE(desk.warnings[0].isEmpty());
  const qnb::TMainActions& a = window->Actions();
  for (QAction* action : {a.FileOpenAction, a.EditCompressAction, a.CompressAllAction,
                          a.EditPauseAction, a.EditStopAction, a.FileCloseAction,
                          a.FileCloseAllAction, a.PlayAudioAction, a.FileSysMenuAction})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  EXPECT_TRUE(a.FileExitAction->isEnabled());
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  window->DropUrls({QUrl::fromLocalFile(Q(Tone("dropped.wav", 0.5)))});
  EXPECT_EQ(View().JobCount, 0);
  EXPECT_EQ(desk.warnings.size(), 1u);
}

TEST_F(WindowRunTest, OptionsMenuChoicesReachTheEngine) {
  Open();
  QMenu* options = window->Actions().OptionsMenu;
  QStringList entries;
  for (QAction* action : options->actions()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{"&File Format", "Audio Channels", "Audio Sampling", "",
                                  "&Batch Options...", "Program Preferences..."}));
  QMenu* formats = options->actions().at(0)->menu();
  ASSERT_NE(formats, nullptr);
  formats->actions().at(qnb::ffOGG)->trigger();
  const qnb::TComprParams settings = window->Engine().CurrentSettings();
  EXPECT_EQ(settings.FileFormat, qnb::ffOGG);
  EXPECT_EQ(settings.AudioBitrate, 112);
  EXPECT_TRUE(formats->actions().at(qnb::ffOGG)->isChecked());
}

TEST_F(WindowRunTest, SelectingRowsAndAClickWithoutSelection) {
  Open(nullptr, {Q(Tone("one.wav", 0.5)), Q(Tone("two.wav", 0.5)), Q(Tone("three.wav", 0.5))});
  ASSERT_TRUE(WaitForRows(3));
  qnb::TFileListView& list = window->FileListView();
  list.SelectRow(1);
  EXPECT_EQ(View().SelectedIndex, 1);
  // Close removes the selected job; the one after it moves up into its place.
  window->Actions().FileCloseAction->trigger();
  ASSERT_EQ(window->FileList().rowCount(), 2);
  EXPECT_EQ(Cell(*window, 1, TFileListModel::colFileName), "three.wav");
  // A click below the rows while none is selected selects the last row.
  list.SelectRow(-1);
  ASSERT_EQ(list.SelectedRow(), -1);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
  EXPECT_EQ(list.SelectedRow(), 1);
  EXPECT_EQ(View().SelectedIndex, 1);
}

TEST_F(WindowRunTest, FileListKeepsItsMinimumHeight) {
  Open();
  window->resize(400, 120);
  QTest::qWait(20);
  EXPECT_GE(window->FileListView().height(), qnb::TFileListView::kMinimumHeight);
}

}  // namespace
}  // namespace qnbtest
