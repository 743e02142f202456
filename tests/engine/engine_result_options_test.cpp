// The run options that decide what a job leaves behind: the result check,
// keeping only smaller results, skipping current results, and results of
// sources found in sub-folders, with the encoder double.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineFixture.h"
#include "MediaFixtures.h"
#include "engine/RunTexts.h"
#include "media/component/FFEncode.h"

using namespace qnb;
namespace fs = std::filesystem;

namespace {

class ResultOptions : public qnbtest::EngineTest {
 protected:
  void RunAll(const TRunOptions& options, const TBatchProcOptions& naming = {}) {
    {
      TWriteLock write(lock);
      engine->CheckResults = options.CheckResults;
      engine->KeepOnlySmaller = options.KeepOnlySmaller;
      engine->SkipExisting = options.SkipExisting;
    }
    Run(-1, Mp3(), naming);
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
    EXPECT_EQ(view.FilesKeptSource, c.kept ? 0 : 1);
    EXPECT_EQ(view.RunSourceBytes, 12);
    if (c.kept) {
      EXPECT_EQ(Job(0).ResultSize, 6);
      EXPECT_EQ(view.RunResultBytes, 6);
    } else {
      EXPECT_EQ(Job(0).Comment, "Not smaller than the source; no result kept");
      // Done with these settings: Compress All finds nothing more to do.
      EXPECT_FALSE(Read([](const TComprEngine& e) { return e.JobNeedsCompression(0); }));
      EXPECT_TRUE(Job(0).ResultFile.empty());
      EXPECT_EQ(view.RunResultBytes, 12);
      EXPECT_EQ(HiddenCount(), 0);
    }
    {
      TWriteLock write(lock);
      engine->RemoveAllJobs();
    }
    fs::remove(Src("qnb_a.mp3"));
  }
}

TEST_F(ResultOptions, CurrentResultIsNotConvertedAgain) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  WriteFile(Src("qnb_a.mp3"), "earlier result");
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
  EXPECT_EQ(engine->Snapshot().FilesSkipped, 1);
}

TEST_F(ResultOptions, RunThatOnlySkipsEndsDoneAndASourceChangedLaterConvertsAgain) {
  AddProbed("a.wav");
  WriteFile(Src("qnb_a.mp3"), "earlier result");
  Age(Src("a.wav"), -60);
  TRunOptions options;
  options.SkipExisting = true;
  RunAll(options);
  EXPECT_TRUE(fake->Tasks().empty());
  EXPECT_EQ(Read([](const TComprEngine& e) { return e.RunState; }), jsAllDone);
  EXPECT_FALSE(Read([](const TComprEngine& e) { return e.Running; }));
  // The source changed after its result: it converts again.
  Age(Src("a.wav"), 60);
  {
    TWriteLock write(lock);
    engine->Jobs[0].State = jsOpen;
  }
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
  Age(Src("b.wav"), -60);
  TRunOptions plain;
  RunAll(plain);
  EXPECT_TRUE(fake->Tasks().empty());
  EXPECT_EQ(Job(0).State, jsError);
  TRunOptions skip;
  skip.SkipExisting = true;
  {
    TWriteLock write(lock);
    for (auto& job : engine->Jobs) job.State = jsOpen;
  }
  RunAll(skip);
  EXPECT_EQ(Job(0).State, jsDone);
  EXPECT_EQ(Job(0).Comment, "Result exists");
  ASSERT_EQ(fake->Tasks().size(), 1u);
  EXPECT_EQ(fake->Tasks()[0].inputName, Src("qnb_b.mp3"));
  FinishAll();
}

TEST_F(ResultOptions, SourcesOfSubFoldersGoToTheSameSubFoldersUnderTheDestination) {
  fs::create_directories(dir / "lib" / "A");
  fs::create_directories(dir / "lib" / "B");
  for (const char* sub : {"A", "B"}) {
    const std::string path = (dir / "lib" / sub / "cover.wav").string();
    WriteFile(path, "source");
    engine->AddFile(path, std::string(sub) + "/");
    TWriteLock write(lock);
    qnb::TFileItem& job = engine->Jobs.back();
    job.Probed = true;
    job.State = jsOpen;
    job.DurationSec = 60;
    job.DurationMs = 60000;
    job.SourceSize = 6;
  }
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

TEST(SavingsText, SavedShareOfTheRunsSources) {
  TEngineSnapshot s;
  EXPECT_EQ(SavingsText(s), "");
  s.RunSourceBytes = 4 * 1048576;
  s.RunResultBytes = 1048576;
  EXPECT_EQ(SavingsText(s), "Saved 3.00 Mb of 4.00 Mb (75 %)");
  s.RunResultBytes = 5 * 1048576;
  EXPECT_EQ(SavingsText(s), "Saved -1.00 Mb of 4.00 Mb (-25 %)");
}
