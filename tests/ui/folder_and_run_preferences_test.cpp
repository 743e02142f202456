// The window's folder commands and run preferences: Add Folder and a dropped
// folder list the tree's accepted files in path order; "Conversions at once"
// reaches the encoder and runs that many jobs at the same time; the
// preferences are stored; the savings show in the status bar after a run.
#include <QAction>
#include <QCheckBox>
#include <QSpinBox>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>

#include "FakeEncoderPort.h"
#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "engine/RunOptionKeys.h"
#include "ui/MainActions.h"
#include "ui/dialogs/PrefsForm.h"
#include "ui/settings/ProgramPrefs.h"

namespace qnbtest {
namespace {

using qnb::TFileListModel;

// Drives the main window in-process: FolderWindowTest builds a small library tree and reads back
// job sources from the engine snapshot. FakeSource registers a ten-second file with the
// FakeEncoderPort's probe so runs can be stepped by hand, and ProbeGate blocks one probe on a
// condition variable while the test checks that progress still reaches the status bar. The
// RunPreferences tests use TProgramPrefs, an INI-format QSettings file, the RunOptionKeys table
// and TPrefsForm directly.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class FolderWindowTest : public WindowTest {
 protected:
  // lib/top.wav, lib/A/song.wav, lib/B/song.wav, and what is passed over:
  // a text file and a hidden folder's sound.
  fs::path Tree() {
    const fs::path lib = dir / "lib";
    // The hidden folder and the text file are there so the expected list shows that both are left
    // out.
    for (const char* sub : {"A", "B", ".hidden"}) fs::create_directories(lib / sub);
    for (const fs::path& file : {lib / "top.wav", lib / "A" / "song.wav", lib / "B" / "song.wav",
                                 lib / ".hidden" / "h.wav"})
      fs::copy_file(ToneWav(0.3), file);
    std::ofstream(lib / "notes.txt") << "no sound";
    return lib;
  }
  std::vector<std::string> Sources() const {
    std::vector<std::string> out;
    // Sources come in snapshot job order, which is the order the list shows.
    for (const auto& job : View().Jobs) out.push_back(job.SourceFile);
    return out;
  }
};

// A ten-second sound file as the encoder double's probe sees it.
QString FakeSource(FakeEncoderPort& fake, const fs::path& path) {
  // The six bytes written match fileSize, and durationUs is 10 s, so 5000000 µs of progress is
  // half of one file.
  std::ofstream(path) << "source";
  FakeProbe::File file;
  file.formatShortName = "wav";
  file.fileSize = 6;
  file.durationUs = 10000000;
  file.audio = {1411000, 2, 44100, "pcm_s16le(PCM signed 16-bit little-endian)", 16};
  file.streams.Audio = 0;
  // The probe finds the file by its path string.
  fake.probe.files[path.string()] = file;
  return Q(path);
}

// Holds a probe until the test lets it go (or a deadline passes).
class ProbeGate {
 public:
  void Hold() {
    // Hold runs on the probing thread and marks itself entered before waiting, so the test knows
    // the probe is blocked.
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    // The predicate returns at once if Release came first, and it ignores spurious wakeups.
    // wait_for yields false only when released_ is still false after 10 s, which is recorded as a
    // timeout.
    timedOut_ = !changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
  }
  void Release() {
    // The flag is set under the lock so that a waiter checking its predicate cannot miss it.
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Entered() {
    // The test thread polls these flags while the probing thread writes them, so each read takes
    // the lock.
    std::lock_guard lock(mutex_);
    return entered_;
  }
  bool TimedOut() {
    std::lock_guard lock(mutex_);
    return timedOut_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, released_ = false, timedOut_ = false;
};

TEST_F(FolderWindowTest, AddFolderAndADroppedFolderListTheTreesFiles) {
  const fs::path lib = Tree();
  // In path order, the files under A and B come before top.wav.
  const std::vector<std::string> expected = {(lib / "A" / "song.wav").string(),
                                             (lib / "B" / "song.wav").string(),
                                             (lib / "top.wav").string()};
  Open();
  QAction* add = window->Actions().FileAddFolderAction;
  EXPECT_EQ(add->text(), "Add &Folder...");
  EXPECT_TRUE(add->isEnabled());
  // An empty folder answer stands for a cancelled chooser, so no job is added.
  desk.folderAnswer.clear();  // cancelled: nothing happens
  add->trigger();
  // There is nothing to wait for here, so a short pause lets any wrongly queued work show up.
  QTest::qWait(50);
  EXPECT_EQ(View().JobCount, 0);
  desk.folderAnswer = Q(lib);
  add->trigger();
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_EQ(Sources(), expected);
  // SubFolder is the path relative to the chosen folder, with a trailing slash, and is empty for a
  // file at its top.
  EXPECT_EQ(View().Jobs[0].SubFolder, "A/");
  EXPECT_EQ(View().Jobs[2].SubFolder, "");

  window->Actions().FileCloseAllAction->trigger();
  ASSERT_TRUE(WaitForRows(0));
  // After Close All, dropping the same folder must give the same three jobs and no warning.
  window->DropUrls({QUrl::fromLocalFile(Q(lib))});
  ASSERT_TRUE(WaitForRows(3));
  EXPECT_EQ(Sources(), expected);
  EXPECT_TRUE(desk.warnings.empty());
}

TEST_F(FolderWindowTest, ConversionsAtOnceRunsThatManyJobsTogether) {
  auto port = std::make_unique<FakeEncoderPort>();
  // The raw pointer is kept before ownership moves into the window.
  FakeEncoderPort* fake = port.get();
  QStringList names;
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) names << FakeSource(*fake, dir / name);
  Open(std::move(port), names);
  ASSERT_TRUE(WaitForRows(3));
  // "Conversions at once" 2 in the Preferences dialog, with the result check off.
  desk.dialogDriver = [](QDialog* dialog) {
    auto* parallel = dialog->findChild<QSpinBox*>(QStringLiteral("ParallelEdit"));
    auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("CheckResultsCheck"));
    // A missing widget rejects the dialog, so the checks that follow fail instead of the driver
    // crashing.
    if (!parallel || !check) return int(QDialog::Rejected);
    parallel->setValue(2);
    check->setChecked(false);
    return int(QDialog::Accepted);
  };
  window->OpenPreferences();
  // The stored count is held to the number of cores, so a one-core machine keeps 1.
  EXPECT_EQ(window->Prefs().Run.ParallelTasks, std::min(2, qnb::ProcessorCores()));
  EXPECT_FALSE(window->Prefs().Run.CheckResults);
  EXPECT_EQ(window->Settings()->value("ParallelJobs").toString().toInt(),
            window->Prefs().Run.ParallelTasks);
  window->Actions().CompressAllAction->trigger();
  ASSERT_TRUE(fake->WaitForStarts(1));
  // With one core only one task starts, so the parallel checks are skipped.
  if (qnb::ProcessorCores() < 2) GTEST_SKIP() << "one core: one conversion at a time";
  EXPECT_EQ(fake->StartCount(), 2);
  EXPECT_FALSE(fake->Tasks()[0].output.CheckByDecoding);
  // Two tasks report progress at once; the overall share counts both.
  fake->Progress(0, 5000000, 10000000);
  fake->Progress(1, 5000000, 10000000);
  // Two of three ten-second files are half done: 10 s of 30 s is 33% in whole numbers.
  EXPECT_EQ(window->Engine().Snapshot(false).Progress.OverallPercent, 33);
  // The third task is finished as well, so the run can end with three successes.
  for (int task = 0; task < 3; ++task) {
    fake->WriteOutput(task, "out");
    fake->Finish(task, true);
  }
  fake->Final();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(View().Progress.FilesSucceeded, 3);
  // After the run the status bar's first panel shows the savings.
  EXPECT_EQ(window->Status().SavingsText().toStdString(), qnb::SavingsText(View()));
  EXPECT_TRUE(window->Status().SavingsText().startsWith("Saved "));
}

// Files added during a run are probed off the window's thread and outside
// the engine's lock: while a slow probe goes on, the running conversion
// reports its progress and the window shows it.
TEST_F(FolderWindowTest, ASlowProbeHoldsUpNeitherTheWindowNorTheRun) {
  auto port = std::make_unique<FakeEncoderPort>();
  FakeEncoderPort* fake = port.get();
  const QString first = FakeSource(*fake, dir / "first.wav");
  const QString slow = FakeSource(*fake, dir / "slow.wav");
  auto gate = std::make_shared<ProbeGate>();
  // The gate is shared so that it outlives the test if the probing thread is still held. Only the
  // slow file's probe blocks.
  fake->probe.onLoad = [gate, slow = slow.toStdString()](const std::string& name) {
    if (name == slow) gate->Hold();
  };
  Open(std::move(port), {first});
  ASSERT_TRUE(WaitForRows(1));
  window->Actions().CompressAllAction->trigger();
  ASSERT_TRUE(fake->WaitForStarts(1));
  window->DropUrls({QUrl::fromLocalFile(slow)});
  // The check below runs only once the probe is actually held.
  ASSERT_TRUE(WaitUntil([&] { return gate->Entered(); }, kListWaitMs));
  fake->Progress(0, 5000000, 10000000);
  // Half of the first file done shows 50 in the status bar while the second file's probe is still
  // blocked.
  EXPECT_TRUE(WaitUntil([&] { return window->Status().ProgressValue() == 50; }, kListWaitMs));
  // A timeout would mean the progress arrived only after the 10 s hold gave way, not while the
  // probe was blocked.
  EXPECT_FALSE(gate->TimedOut());
  gate->Release();
  // Once released, the probe finishes and the dropped file becomes the second row.
  EXPECT_TRUE(WaitForRows(2));
  fake->WriteOutput(0, "out");
  fake->Finish(0, true);
  fake->Final();
  ASSERT_TRUE(WaitForRunEnd());
}

TEST(RunPreferences, DefaultsStoredKeysAndLimits) {
  EnsureWindowApp();
  const qnb::TProgramPrefs defaults;
  // By default, ParallelTasks equals the number of processor cores.
  EXPECT_EQ(defaults.Run.ParallelTasks, qnb::ProcessorCores());
  EXPECT_TRUE(defaults.Run.CheckResults);
  EXPECT_FALSE(defaults.Run.KeepOnlySmaller);
  EXPECT_FALSE(defaults.Run.SkipExisting);
  const qnb::TRunOptions run = qnb::RunOptionsFrom(defaults);
  EXPECT_EQ(run.ParallelTasks, qnb::ProcessorCores());
  EXPECT_TRUE(run.CheckResults);
  EXPECT_TRUE(run.NumbersCountByJob);

  TempDir dir;
  QSettings store(Q(dir / "prefs.ini"), QSettings::IniFormat);
  qnb::TProgramPrefs chosen;
  chosen.Run.ParallelTasks = 1;
  chosen.Run.CheckResults = false;
  chosen.Run.KeepOnlySmaller = true;
  chosen.Run.SkipExisting = true;
  qnb::WriteProgramPrefs(&store, chosen);
  // Values are stored as text, with booleans written as "0" and "1".
  EXPECT_EQ(store.value("ParallelJobs").toString(), "1");
  EXPECT_EQ(store.value("CheckResults").toString(), "0");
  EXPECT_EQ(store.value("KeepSmallerOnly").toString(), "1");
  EXPECT_EQ(store.value("SkipExisting").toString(), "1");
  const qnb::TProgramPrefs read = qnb::ReadProgramPrefs(&store);
  EXPECT_EQ(read.Run.ParallelTasks, 1);
  EXPECT_FALSE(read.Run.CheckResults);
  EXPECT_TRUE(read.Run.KeepOnlySmaller);
  EXPECT_TRUE(read.Run.SkipExisting);
  const qnb::TRunOptions options = qnb::RunOptionsFrom(read);
  EXPECT_FALSE(options.CheckResults);
  EXPECT_TRUE(options.KeepOnlySmaller);
  EXPECT_TRUE(options.SkipExisting);
  // More than the cores, none, or no number: held to 1..cores.
  for (const char* stored : {"999", "0", "many"}) {
    store.setValue("ParallelJobs", stored);
    const int parallel = qnb::ReadProgramPrefs(&store).Run.ParallelTasks;
    EXPECT_GE(parallel, 1) << stored;
    EXPECT_LE(parallel, qnb::ProcessorCores()) << stored;
  }
}

// Every stored row of the run choices' table: each choice set away from its
// default is written under its key and read back.
TEST(RunPreferences, EveryStoredRunChoiceReadsBackAsWritten) {
  EnsureWindowApp();
  qnb::TProgramPrefs chosen;
  for (const qnb::TRunOptionKey& key : qnb::RunOptionKeys()) {
    // Rows without a stored key are not written and are skipped.
    if (!key.StoredKey) continue;
    std::visit(
        [&](auto choice) {
          // Member holds a pointer to a run option, so this reaches the chosen field of Run.
          auto& value = chosen.Run.*choice;
          if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, bool>)
            value = !value;
          else
            value = value == key.Low ? key.Low + 1 : key.Low;
        },
        key.Member);
  }
  TempDir dir;
  QSettings store(Q(dir / "prefs.ini"), QSettings::IniFormat);
  qnb::WriteProgramPrefs(&store, chosen);
  for (const qnb::TRunOptionKey& key : qnb::RunOptionKeys()) {
    if (key.StoredKey) {
      EXPECT_TRUE(store.contains(QString::fromLatin1(key.StoredKey))) << key.StoredKey;
    }
  }
  // What is read back must equal the options made from the chosen prefs and differ from the
  // defaults, so at least one changed choice survives the round trip.
  EXPECT_EQ(qnb::ReadProgramPrefs(&store).Run, qnb::RunOptionsFrom(chosen));
  EXPECT_NE(qnb::ReadProgramPrefs(&store).Run, qnb::TProgramPrefs().Run);
}

TEST(RunPreferences, PreferencesDialogShowsAndReturnsTheRunChoices) {
  EnsureWindowApp();
  qnb::TProgramPrefs prefs;
  prefs.Run.ParallelTasks = 1;
  prefs.Run.SkipExisting = true;
  qnb::TPrefsForm form(prefs, {}, {});
  auto* parallel = form.findChild<QSpinBox*>(QStringLiteral("ParallelEdit"));
  ASSERT_NE(parallel, nullptr);
  EXPECT_EQ(parallel->minimum(), 1);
  // The spin box's range runs from 1 to the number of cores.
  EXPECT_EQ(parallel->maximum(), qnb::ProcessorCores());
  EXPECT_EQ(parallel->value(), 1);
  struct Box {
    const char* name;
    const char* text;
    bool checked;
  };
  // SkipExisting is checked because the prefs set it. The other two boxes show their defaults: the
  // result check on, keep-smaller off.
  for (const Box& b : {Box{"CheckResultsCheck", "Check every result by decoding it", true},
                       Box{"KeepSmallerCheck", "Keep only results smaller than the source", false},
                       Box{"SkipExistingCheck", "Skip files whose result already exists", true}}) {
    auto* box = form.findChild<QCheckBox*>(QString::fromLatin1(b.name));
    ASSERT_NE(box, nullptr) << b.name;
    EXPECT_EQ(box->text(), b.text);
    EXPECT_EQ(box->isChecked(), b.checked) << b.name;
    // Each box is flipped, so Prefs must return the opposite of what was shown.
    box->setChecked(!b.checked);
  }
  const qnb::TProgramPrefs changed = form.Prefs();
  EXPECT_FALSE(changed.Run.CheckResults);
  EXPECT_TRUE(changed.Run.KeepOnlySmaller);
  EXPECT_FALSE(changed.Run.SkipExisting);
}

}  // namespace
}  // namespace qnbtest
