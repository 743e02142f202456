// The run options that decide what a job leaves behind: the result check,
// keeping only smaller results, skipping current results, and results of
// sources found in sub-folders, with the encoder double.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "EngineFixture.h"
#include "MediaFixtures.h"
#include "engine/ResultRecord.h"
#include "engine/RunTexts.h"
#include "media/component/FFEncode.h"

using namespace qnb;
namespace fs = std::filesystem;

namespace {

class ResultOptions : public qnbtest::EngineTest {
 protected:
  void RunAll(const TRunOptions& options, const TBatchProcOptions& naming = {}) {
    Run(-1, Mp3(), naming, options);
  }
  // A probed one-minute job of lib/SUB/NAME, added with SUB/ as its sub-folder.
  void AddInSubFolder(const char* sub, const char* name) {
    const fs::path folder = dir / "lib" / sub;
    fs::create_directories(folder);
    const std::string path = (folder / name).string();
    WriteFile(path, "source");
    qnbtest::FakeProbe::File file = Described(name, 60);
    file.fileSize = 6;
    fake->probe.files[path] = file;
    engine->AddFile(path, std::string(sub) + "/");
    ASSERT_TRUE(View().Jobs.back().Probed);
  }
  void FinishAll() {
    for (std::size_t t = 0; t < fake->Tasks().size(); ++t)
      if (!fake->Tasks()[t].ended) Succeed(int(t), "small");
    fake->Final();
  }
  int HiddenCount() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().front() == '.') ++n;
    return n;
  }
  // The probe double describes the file as audio.
  void KnowAudio(const std::string& path) {
    qnbtest::FakeProbe::File file;
    file.formatShortName = "mp3";
    file.audio.Channels = 2;
    file.audio.SampleRate = 44100;
    fake->probe.files[path] = file;
  }
  static void Record(const std::string& path, const TComprParams& params) {
    ASSERT_TRUE(WriteRecipeAttribute(path, RecipeFingerprint(params))) << path;
  }
  // Sets a file's change time, seconds from now (negative: in the past).
  static void Age(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  }
};

}  // namespace

TEST_F(ResultOptions, CheckIsAskedOfTheEncoderOnlyWhenChosen) {
  for (const bool check : {false, true}) {
    AddProbed(check ? "b.wav" : "a.wav");
    TRunOptions options;
    options.CheckResults = check;
    RunAll(options);
    ASSERT_FALSE(fake->Tasks().empty());
    EXPECT_EQ(fake->Tasks().back().output.CheckByDecoding, check);
    FinishAll();
  }
}

TEST_F(ResultOptions, FailedCheckEndsInErrorWithoutResultOrTemporary) {
  AddProbed("a.wav");
  const std::string result = Src("qnb_a.mp3");
  TRunOptions options;
  options.CheckResults = true;
  RunAll(options);
  ASSERT_EQ(fake->Tasks().size(), 1u);
  const std::string temp = fake->Tasks()[0].outputName;
  fake->WriteOutput(0, "cut short");
  const std::string reason =
      "Result check failed: the result holds 1.20 s of audio, 60.00 s went into the encoder";
  fake->Finish(0, false, reason);
  fake->Final();
  EXPECT_EQ(Job(0).State, jsError);
  EXPECT_EQ(Job(0).Comment, reason);
  EXPECT_TRUE(Job(0).ResultFile.empty());
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(result));
}

TEST_F(ResultOptions, OutputCutShortFailsTheRealCheck) {
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "setup.sh installs lame";
  qnb::TFFEncoder libraries;  // loads the media libraries the check decodes with
  ASSERT_TRUE(libraries.LoadLibraries(""));
  const fs::path mp3 = qnbtest::Mp3File({44100, 2, 2.0, 128});
  for (const bool cut : {false, true}) {
    const int index = AddProbed(cut ? "cut.wav" : "whole.wav");
    TRunOptions options;
    options.CheckResults = true;
    RunAll(options);
    ASSERT_EQ(fake->Tasks().size(), 1u);
    // The double "encodes" two seconds; its output is the whole MP3 or half of it.
    const fs::path output = cut ? qnbtest::CutFile(mp3, fs::file_size(mp3) / 2) : mp3;
    fs::copy_file(output, fake->Tasks()[0].outputName, fs::copy_options::overwrite_existing);
    const std::string temp = fake->Tasks()[0].outputName;
    fake->FinishChecked(0, 2000000);
    fake->Final();
    const TFileItem job = Job(index);
    EXPECT_EQ(job.State, cut ? jsError : jsDone) << job.Comment;
    EXPECT_EQ(fs::exists(Src(cut ? "qnb_cut.mp3" : "qnb_whole.mp3")), !cut);
    EXPECT_FALSE(fs::exists(temp));
    if (cut) {
      EXPECT_EQ(job.Comment.rfind("Result check failed: the result holds ", 0), 0u) << job.Comment;
    }
  }
}

TEST_F(ResultOptions, ResultNotSmallerThanTheSourceIsDiscarded) {
  struct Case {
    std::string bytes;
    bool kept;
  };
  // The source "source:a.wav" holds 12 bytes.
  for (const Case& c :
       {Case{"0123456789ab", false}, Case{"0123456789abcdef", false}, Case{"012345", true}}) {
    engine->SelectJob(AddProbed("a.wav"));
    TRunOptions options;
    options.KeepOnlySmaller = true;
    RunAll(options);
    ASSERT_EQ(fake->Tasks().size(), 1u) << c.bytes << ": " << Job(0).Comment;
    Succeed(0, c.bytes);
    fake->Final();
    const TEngineSnapshot view = engine->Snapshot();
    EXPECT_EQ(Job(0).State, jsDone) << c.bytes;
    EXPECT_EQ(fs::exists(Src("qnb_a.mp3")), c.kept) << c.bytes;
    EXPECT_EQ(view.Progress.FilesKeptSource, c.kept ? 0 : 1);
    EXPECT_EQ(view.Progress.RunSourceBytes, 12);
    if (c.kept) {
      EXPECT_EQ(Job(0).ResultSize, 6);
      EXPECT_EQ(view.Progress.RunResultBytes, 6);
    } else {
      EXPECT_EQ(Job(0).Comment, "Not smaller than the source; no result kept");
      // Done with these settings: Compress All finds nothing more to do.
      EXPECT_FALSE(engine->JobNeedsCompression(0));
      EXPECT_TRUE(Job(0).ResultFile.empty());
      EXPECT_EQ(view.Progress.RunResultBytes, 12);
      EXPECT_EQ(HiddenCount(), 0);
    }
    engine->RemoveAllJobs();
    fs::remove(Src("qnb_a.mp3"));
  }
}

TEST_F(ResultOptions, CurrentResultIsNotConvertedAgain) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  WriteFile(Src("qnb_a.mp3"), "earlier result");
  KnowAudio(Src("qnb_a.mp3"));
  Age(Src("a.wav"), -60);
  TRunOptions options;
  options.SkipExisting = true;
  RunAll(options);
  // Only b is handed to the encoder; a is done as it stands.
  ASSERT_EQ(fake->Tasks().size(), 1u);
  EXPECT_EQ(fake->Tasks()[0].inputName, Src("b.wav"));
  EXPECT_EQ(Job(0).State, jsDone);
  EXPECT_EQ(Job(0).Comment, "Result exists");
  EXPECT_EQ(Job(0).ResultSize, std::int64_t(std::string("earlier result").size()));
  EXPECT_EQ(Job(0).ResultFile, Src("qnb_a.mp3"));
  FinishAll();
  EXPECT_EQ(ReadFile(Src("qnb_a.mp3")), "earlier result");
  EXPECT_EQ(engine->Snapshot().Progress.FilesSkipped, 1);
}

TEST_F(ResultOptions, RunThatOnlySkipsEndsDoneAndASourceChangedLaterConvertsAgain) {
  AddProbed("a.wav");
  WriteFile(Src("qnb_a.mp3"), "earlier result");
  KnowAudio(Src("qnb_a.mp3"));
  Age(Src("a.wav"), -60);
  TRunOptions options;
  options.SkipExisting = true;
  RunAll(options);
  EXPECT_TRUE(fake->Tasks().empty());
  EXPECT_EQ(View().RunState, jsAllDone);
  EXPECT_FALSE(View().Running);
  // The source changed after its result: added again, it converts again.
  ASSERT_TRUE(engine->RemoveAllJobs());
  engine->AddFile(Src("a.wav"));
  engine->SelectJob(0);
  Age(Src("a.wav"), 60);
  RunAll(options);
  ASSERT_EQ(fake->Tasks().size(), 1u);
  FinishAll();
  EXPECT_EQ(ReadFile(Src("qnb_a.mp3")), "small");
}

TEST_F(ResultOptions, SkippedJobsDoNotCountInTheWritePlan) {
  // b's result would replace the source qnb_b.mp3, which is another job:
  // refused, unless b is skipped because that file is its current result.
  AddProbed("b.wav");
  AddProbed("qnb_b.mp3", 60, "MP3", "MP3");
  KnowAudio(Src("qnb_b.mp3"));
  Age(Src("b.wav"), -60);
  TRunOptions plain;
  RunAll(plain);
  EXPECT_TRUE(fake->Tasks().empty());
  EXPECT_EQ(Job(0).State, jsError);
  TRunOptions skip;
  skip.SkipExisting = true;
  RunAll(skip);
  EXPECT_EQ(Job(0).State, jsDone);
  EXPECT_EQ(Job(0).Comment, "Result exists");
  ASSERT_EQ(fake->Tasks().size(), 1u);
  EXPECT_EQ(fake->Tasks()[0].inputName, Src("qnb_b.mp3"));
  FinishAll();
}

TEST_F(ResultOptions, SourcesOfSubFoldersGoToTheSameSubFoldersUnderTheDestination) {
  for (const char* sub : {"A", "B"}) AddInSubFolder(sub, "cover.wav");
  TBatchProcOptions naming;
  naming.DestFolder = (dir / "out").string();
  naming.PrefixType = npNone;
  RunAll({}, naming);
  ASSERT_EQ(fake->Tasks().size(), 2u);
  EXPECT_EQ(Job(0).ResultFile, (dir / "out" / "A" / "cover.mp3").string());
  EXPECT_EQ(Job(1).ResultFile, (dir / "out" / "B" / "cover.mp3").string());
  FinishAll();
  EXPECT_TRUE(fs::exists(dir / "out" / "A" / "cover.mp3"));
  EXPECT_TRUE(fs::exists(dir / "out" / "B" / "cover.mp3"));
}

// What stands at the result path counts as the result only when it is audio,
// not empty, and (when it says what made it) made with the run's settings.
TEST_F(ResultOptions, OnlyANonEmptyAudioResultOfTheseSettingsCountsAsExisting) {
  struct Case {
    const char* name;
    const char* bytes;
    bool audio;
    int recordedKbps;  // 0: no record
    bool exists;
  };
  const Case cases[] = {{"current", "earlier result", true, 0, true},
                        {"recorded", "earlier result", true, 128, true},
                        {"empty", "", true, 0, false},
                        {"emptyrecorded", "", true, 128, false},
                        {"text", "not audio at all", false, 0, false},
                        {"textrecorded", "not audio at all", false, 128, false},
                        {"othersettings", "earlier result", true, 64, false}};
  for (const Case& c : cases) {
    AddProbed(std::string(c.name) + ".wav");
    const std::string result = Src(std::string("qnb_") + c.name + ".mp3");
    WriteFile(result, c.bytes);
    if (c.audio) KnowAudio(result);
    if (c.recordedKbps > 0) Record(result, Mp3(c.recordedKbps));
    Age(Src(std::string(c.name) + ".wav"), -60);
  }
  TRunOptions options;
  options.SkipExisting = true;
  RunAll(options);
  std::vector<std::string> converted;
  for (const auto& task : fake->Tasks()) converted.push_back(task.inputName);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const bool wasConverted =
        std::find(converted.begin(), converted.end(), Src(std::string(cases[i].name) + ".wav")) !=
        converted.end();
    EXPECT_EQ(wasConverted, !cases[i].exists) << cases[i].name;
    EXPECT_EQ(Job(int(i)).Comment == "Result exists", cases[i].exists) << cases[i].name;
  }
  FinishAll();
  // Every result written says what made it.
  for (const Case& c : cases) {
    if (!c.exists) {
      EXPECT_EQ(ReadRecipeAttribute(Src(std::string("qnb_") + c.name + ".mp3")),
                RecipeFingerprint(Mp3()))
          << c.name;
    }
  }
}

// Results that replaced their sources: a resumed run leaves alone those that
// carry the fingerprint of its settings, and converts the rest.
TEST_F(ResultOptions, AResumedRunThatReplacesSourcesSkipsWhatItFinished) {
  TBatchProcOptions naming;
  naming.PrefixType = npNone;
  const char* const names[] = {"done.mp3", "other.mp3", "plain.mp3", "text.mp3", "empty.mp3"};
  for (const char* name : names) AddProbed(name, 60, "MP3", "MP3");
  fake->probe.files.erase(Src("text.mp3"));  // not audio
  for (const char* name : {"done.mp3", "other.mp3", "plain.mp3", "empty.mp3"}) KnowAudio(Src(name));
  WriteFile(Src("empty.mp3"), "");
  Record(Src("done.mp3"), Mp3());
  Record(Src("other.mp3"), Mp3(64));
  Record(Src("text.mp3"), Mp3());
  Record(Src("empty.mp3"), Mp3());
  TRunOptions options;
  options.SkipExisting = true;
  options.ReplaceSource = true;
  RunAll(options, naming);
  EXPECT_EQ(Job(0).Comment, "Result exists");
  EXPECT_EQ(Job(0).ResultFile, Src("done.mp3"));
  ASSERT_EQ(fake->Tasks().size(), 4u);
  for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(fake->Tasks()[t].inputName, Src(names[t + 1]));
  FinishAll();
  for (const char* name : names) {
    EXPECT_EQ(ReadRecipeAttribute(Src(name)), RecipeFingerprint(Mp3())) << name;
  }
  EXPECT_EQ(ReadFile(Src("done.mp3")), "source:done.mp3");
  EXPECT_EQ(ReadFile(Src("plain.mp3")), "small");
}

// A mirrored sub-folder is made when its first job starts: a run stopped
// before a job leaves no folder for it.
TEST_F(ResultOptions, MirroredSubFoldersAreMadeAsTheirJobsStart) {
  for (const char* sub : {"A", "B"}) AddInSubFolder(sub, "x.wav");
  // The double starts the first task only.
  fake->startOnly = 1;
  TBatchProcOptions naming;
  naming.DestFolder = (dir / "out").string();
  RunAll({}, naming);
  ASSERT_EQ(fake->Tasks().size(), 2u);
  EXPECT_TRUE(fs::is_directory(dir / "out" / "A"));
  EXPECT_FALSE(fs::exists(dir / "out" / "B"));
  FinishAll();
}

TEST(SavingsText, SavedShareOfTheRunsSources) {
  TEngineSnapshot s;
  EXPECT_EQ(SavingsText(s), "");
  s.Progress.RunSourceBytes = 4 * 1048576;
  s.Progress.RunResultBytes = 1048576;
  EXPECT_EQ(SavingsText(s), "Saved 3.00 Mb of 4.00 Mb (75 %)");
  // Results that grew say so, without a minus; a little is never "0 %".
  const struct {
    std::int64_t result;
    const char* text;
  } cases[] = {
      {5 * 1048576, "Grew by 1.00 Mb from 4.00 Mb (25 %)"},
      {4 * 1048576 + 4000, "Grew by 4 Kb from 4.00 Mb (<1 %)"},
      {4 * 1048576 - 4000, "Saved 4 Kb of 4.00 Mb (<1 %)"},
      {4 * 1048576, "Saved 0.0 Kb of 4.00 Mb (0 %)"},
  };
  for (const auto& c : cases) {
    s.Progress.RunResultBytes = c.result;
    EXPECT_EQ(SavingsText(s), c.text) << c.result;
  }
}
