// The enabling of the commands from one snapshot of the engine, and the
// captions and shortcuts of the command table.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <fstream>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "engine/FileItem.h"
#include "ui/MainActions.h"

namespace qnbtest {
namespace {

using qnb::TCommandEnabling;
using qnb::TEngineSnapshot;

TEngineSnapshot Snap(int jobs, int selected, std::uint8_t state) {
  TEngineSnapshot s;
  s.JobCount = jobs;
  s.SelectedIndex = selected;
  s.Selected.State = state;
  return s;
}

TEST(CommandEnabling, Table) {
  //                           compress all   pause stop close closeAll play
  const TCommandEnabling none{false, false, false, false, false, false, false};
  struct Case {
    const char* name;
    TEngineSnapshot s;
    std::int64_t resultSize;
    TCommandEnabling expected;
  };
  std::vector<Case> cases;
  cases.push_back({"no jobs", Snap(0, -1, 0), 0, none});
  {
    TEngineSnapshot s = Snap(2, 0, qnb::jsOpen);
    s.SelectedCanCompress = s.AnyCanCompress = true;
    cases.push_back({"open job selected", s, 0, {true, true, false, false, true, true, false}});
    s.StartPending = true;
    cases.push_back({"start requested", s, 0, {false, false, false, false, true, true, false}});
  }
  {
    TEngineSnapshot s = Snap(2, -1, 0);
    s.AnyCanCompress = true;
    cases.push_back({"nothing selected", s, 0, {false, true, false, false, false, true, false}});
  }
  cases.push_back({"done, result on disk",
                   Snap(1, 0, qnb::jsDone),
                   1000,
                   {false, false, false, false, true, true, true}});
  cases.push_back({"done, result gone",
                   Snap(1, 0, qnb::jsDone),
                   0,
                   {false, false, false, false, true, true, false}});
  cases.push_back(
      {"error job", Snap(1, 0, qnb::jsError), 0, {false, false, false, false, true, true, false}});
  {
    TEngineSnapshot s = Snap(3, 1, qnb::jsDone);
    s.Running = true;
    s.SelectedCanCompress = s.AnyCanCompress = true;
    cases.push_back({"running", s, 1000, {false, false, true, true, false, false, false}});
    s.Paused = true;
    cases.push_back({"paused", s, 1000, {false, false, true, true, false, false, false}});
    s.StopPending = true;
    cases.push_back({"stop requested", s, 1000, none});
    s.StopPending = false;
    s.Stopped = true;
    cases.push_back({"stop taken up, run ending", s, 1000, none});
  }
  for (const Case& c : cases)
    EXPECT_EQ(qnb::CommandEnabling(c.s, c.resultSize), c.expected) << c.name;
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Failed jobs are taken again by Compress All once the options change.
TEST_F(WindowTest, CompressAllTakesFailedJobsAgain) {
  QStringList names;
  for (const char* name : {"one.wav", "two.wav"}) {
    fs::copy_file(ToneWav(0.3), dir / name);
    names << Q(dir / name);
  }
  Open(nullptr, names);
  ASSERT_TRUE(WaitForRows(2));
  // A destination that cannot be made: both jobs fail.
  const fs::path blocker = dir / "blocker";
  std::ofstream(blocker) << "a file, not a folder";
  window->Naming().DestFolder = (blocker / "out").string();
  qnb::TComprParams p;
  p.FileFormat = qnb::ffMP3;
  p.AudioBitrate = 64;
  window->ApplyParams(p);
  QAction* all = window->Actions().CompressAllAction;
  ASSERT_TRUE(all->isEnabled());
  all->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  for (const qnb::TFileItem& job : View().Jobs) ASSERT_EQ(job.State, qnb::jsError);

  window->Naming().DestFolder.clear();
  p.AudioBitrate = 96;
  window->ApplyParams(p);
  ASSERT_TRUE(all->isEnabled());
  all->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  for (const qnb::TFileItem& job : View().Jobs) {
    EXPECT_EQ(job.State, qnb::jsDone) << job.Comment;
    EXPECT_TRUE(fs::exists(job.ResultFile)) << job.ResultFile;
  }
}

TEST(MainActions, CaptionsShortcutsAndPlaces) {
  EnsureWindowApp();
  QMainWindow window;
  qnb::TMainActions a(&window);
  const struct {
    QAction* action;
    const char* caption;
    const char* shortcut;
  } table[] = {
      {a.FileOpenAction, "&Open...", "Ctrl+O"},
      {a.FileLoadProfileAction, "Load &From...", "Ctrl+Shift+O"},
      {a.FileSaveProfileAction, "Save &Profile...", "Ctrl+Shift+S"},
      {a.EditCompressAction, "Com&press", "Ctrl+P"},
      {a.CompressAllAction, "Compress All", "Ctrl+M"},
      {a.EditPauseAction, "Pause", "Shift+P"},
      {a.EditStopAction, "Stop", "Ctrl+S"},
      {a.FileCloseAction, "&Close", "Del"},
      {a.FileCloseAllAction, "Close &All", "Ctrl+Del"},
      {a.FileSysMenuAction, "System Menu", "Ctrl+Alt+S"},
      {a.PlayAudioAction, "Play &Audio", "Ctrl+V"},
      {a.OptPrefsAction, "Program Preferences...", "Alt+A"},
      {a.HelpContentsAction, "&Contents...", "F1"},
      {a.HelpAboutAction, "&About...", ""},
      {a.FileExitAction, "E&xit", ""},
  };
  for (const auto& row : table) {
    EXPECT_EQ(row.action->text(), row.caption);
    EXPECT_EQ(row.action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)))
        << row.caption;
    EXPECT_FALSE(row.action->statusTip().isEmpty()) << row.caption;
  }

  const QList<QAction*> context = a.FileListMenu->actions();
  for (QAction* action : {a.EditCompressAction, a.CompressAllAction, a.PlayAudioAction,
                          a.FileCloseAction, a.FileCloseAllAction})
    EXPECT_TRUE(context.contains(action)) << action->text().toStdString();
  const QList<QAction*> toolbar = a.MainToolBar->actions();
  for (QAction* action :
       {a.FileOpenAction, a.FileLoadProfileAction, a.EditCompressAction, a.CompressAllAction,
        a.EditPauseAction, a.EditStopAction, a.PlayAudioAction, a.HelpContentsAction})
    EXPECT_TRUE(toolbar.contains(action)) << action->text().toStdString();
  auto* open = qobject_cast<QToolButton*>(a.MainToolBar->widgetForAction(a.FileOpenAction));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(open->menu(), nullptr);
  EXPECT_TRUE(open->menu()->actions().contains(a.FileAddFolderAction));
  // Every toolbar command has an icon, from the theme or bundled.
  for (QAction* action : toolbar) {
    if (!action->isSeparator() && !action->text().isEmpty()) {
      EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace qnbtest
