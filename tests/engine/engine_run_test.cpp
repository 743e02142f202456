#include <atomic>
#include <filesystem>

#include "EngineFixture.h"

using namespace qnb;
using qnbtest::EngineTest;

namespace {

const std::string C = std::string("-metadata comment=\"") + ResultComment + "\"";

bool IsHiddenTempOf(const std::string& temp, const std::string& result) {
  const std::filesystem::path t(temp), r(result);
  return t.parent_path() == r.parent_path() && t.filename().string().front() == '.' &&
         t.extension() == r.extension() && t != r;
}

}  // namespace

TEST_F(EngineTest, SingleJobRunHandsTheRecipeToTheEncoderAndCommitsTheResult) {
  AddProbed("first.wav");
  const int b = AddProbed("second.wav");
  TComprParams p = Mp3(128);
  p.AudioChannels = chStereo;
  p.AudioSampling = 44100;
  p.TrimB = 1500;
  p.TrimE = 61500;
  Run(b, p);

  const auto tasks = fake->Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  const std::string result = Src("qnb_second.mp3");
  EXPECT_EQ(tasks[0].inputName, Src("second.wav"));
  EXPECT_EQ(tasks[0].input.FileName, Src("second.wav"));
  EXPECT_EQ(tasks[0].input.Options, " -ss 1.50000");
  EXPECT_TRUE(IsHiddenTempOf(tasks[0].outputName, result)) << tasks[0].outputName;
  EXPECT_EQ(tasks[0].output.FileName, tasks[0].outputName);
  EXPECT_EQ(tasks[0].output.Options, " -sn " + C +
                                         " -t 60.00000 -f mp3 -c:a libmp3lame -b:a 128000"
                                         " -ac 2 -ar 44100 -vn");
  EXPECT_EQ(fake->Starts(), 1);
  EXPECT_EQ(fake->StartCount(), 1);
  EXPECT_TRUE(View().Running);
  EXPECT_EQ(View().RunState, jsCompressing);
  EXPECT_EQ(View().RunMode, TRunMode::Single);
  EXPECT_EQ(View().Progress.FilesInRun, 1);
  EXPECT_EQ(View().Progress.CurrentFileNumber, 1);
  EXPECT_EQ(View().Progress.RunSeconds, 60);
  EXPECT_EQ(Job(b).State, jsCompressing);
  EXPECT_EQ(Job(b).ResultFile, result);
  EXPECT_EQ(Job(b).UsedParams, p);
  EXPECT_EQ(Job(0).State, jsOpen);  // not the run's job
  // The hidden file exists while converting; the result path does not yet.
  EXPECT_TRUE(std::filesystem::exists(tasks[0].outputName));
  EXPECT_FALSE(std::filesystem::exists(result));

  Succeed(0, "0123456789");
  EXPECT_EQ(Job(b).State, jsDone);
  EXPECT_EQ(Job(b).ResultSize, 10);
  EXPECT_EQ(View().SelectedResultSize, 10);
  EXPECT_EQ(View().RunState, jsDone);
  EXPECT_EQ(View().Progress.FilesSucceeded, 1);
  EXPECT_TRUE(View().Running);  // until the final event
  fake->Final();
  EXPECT_FALSE(View().Running);
  EXPECT_EQ(View().RunState, jsDone);
  EXPECT_EQ(fake->Clears(), 1);
  EXPECT_EQ(ReadFile(result), "0123456789");
  EXPECT_FALSE(std::filesystem::exists(tasks[0].outputName));
  EXPECT_EQ(ReadFile(Src("second.wav")), "source:second.wav");
}

TEST_F(EngineTest, AllJobsRunWithOneEligibleJobIsASingleJobRun) {
  const int a = AddProbed("a.wav");
  WriteFile(Src("b.wav"), "not audio");
  engine->AddFile(Src("b.wav"));  // the probe double does not know it
  const int b = View().JobCount - 1;
  ASSERT_FALSE(Job(b).Probed);
  const int c = AddProbed("c.wav");
  Run(c, Mp3());  // done with the current settings and naming
  Succeed(0);
  fake->Final();
  ASSERT_FALSE(engine->JobNeedsCompression(c));
  Run(-1, Mp3());
  ASSERT_EQ(fake->Tasks().size(), 1u);
  EXPECT_EQ(View().RunState, jsCompressing);
  EXPECT_EQ(View().RunMode, TRunMode::Single);
  EXPECT_EQ(View().Progress.FilesInRun, 1);
  fake->Progress(0, 30'000'000, 60'000'000);
  EXPECT_EQ(View().Progress.FilePercent, 50);
  EXPECT_EQ(View().Progress.OverallPercent, 50);
  fake->Finish(0, false, "Error while decoding");
  fake->Final();
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_EQ(View().RunState, jsError);
  EXPECT_FALSE(View().Running);
}

TEST_F(EngineTest, AllJobsRunQueuesEveryTaskAndEndsWithTheBatchState) {
  const int a = AddProbed("a.wav", 60);
  const int b = AddProbed("b.wav", 120);
  Run(-1, Mp3());
  ASSERT_EQ(fake->Tasks().size(), 2u);
  EXPECT_EQ(View().RunState, jsQueued);
  EXPECT_EQ(Job(a).State, jsQueued);
  EXPECT_EQ(Job(b).State, jsQueued);
  EXPECT_EQ(fake->Tasks()[0].inputName, Src("a.wav"));
  EXPECT_EQ(fake->Tasks()[1].inputName, Src("b.wav"));
  EXPECT_EQ(View().Progress.RunSeconds, 180);
  fake->Progress(0, 6'000'000, 60'000'000);
  EXPECT_EQ(Job(a).State, jsCompressing);
  EXPECT_EQ(View().SelectedIndex, a);
  EXPECT_TRUE(engine->TakeNotifications().ListChanged);
  Succeed(0);
  fake->Progress(1, 30'000'000, 120'000'000);
  EXPECT_EQ(View().Progress.DoneSeconds, 60);
  EXPECT_EQ(View().Progress.FilePercent, 25);
  EXPECT_EQ(View().Progress.OverallPercent, 50);
  EXPECT_EQ(View().Progress.CurrentFileNumber, 2);
  EXPECT_EQ(View().SelectedIndex, b);
  Succeed(1);
  fake->Final();
  EXPECT_EQ(View().RunState, jsAllDone);
  EXPECT_EQ(View().Progress.FilesSucceeded, 2);
  EXPECT_FALSE(View().Stopped);
  EXPECT_EQ(ReadFile(Src("qnb_a.mp3")), "encoded");
  EXPECT_EQ(ReadFile(Src("qnb_b.mp3")), "encoded");
}

TEST_F(EngineTest, EveryCandidateRefusedEndsWithRunStateError) {
  const int a = AddProbed("a.wav");
  const int b = AddProbed("b.wav");
  fake->refuseInputContaining = "a.wav";
  fake->refuseOutputContaining = "qnb_b";
  Run(-1, Mp3());
  EXPECT_FALSE(View().Running);
  EXPECT_EQ(View().RunState, jsError);
  EXPECT_EQ(View().Progress.FilesInRun, 0);
  EXPECT_EQ(fake->Starts(), 0);
  EXPECT_TRUE(fake->Tasks().empty());  // the task whose output failed was removed
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_EQ(Job(a).Comment, "Cannot open input " + Src("a.wav"));
  EXPECT_EQ(Job(b).State, jsError);
  EXPECT_EQ(Job(b).Comment.rfind("Cannot create output ", 0), 0u);
  // Refused jobs keep no result path and no hidden file, and stay eligible.
  EXPECT_TRUE(Job(a).ResultFile.empty());
  EXPECT_TRUE(Job(b).ResultFile.empty());
  EXPECT_TRUE(engine->JobNeedsCompression(a));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(EngineTest, OneRefusedJobDoesNotStopTheOthers) {
  AddProbed("a.wav");
  const int b = AddProbed("b.wav");
  AddProbed("c.wav");
  fake->refuseInputContaining = "b.wav";
  Run(-1, Mp3());
  EXPECT_EQ(View().RunState, jsQueued);
  EXPECT_EQ(View().Progress.FilesInRun, 2);
  ASSERT_EQ(fake->Tasks().size(), 2u);
  EXPECT_EQ(fake->Tasks()[0].inputName, Src("a.wav"));
  EXPECT_EQ(fake->Tasks()[1].inputName, Src("c.wav"));
  EXPECT_EQ(Job(b).State, jsError);
  EXPECT_EQ(fake->Starts(), 1);
}

TEST_F(EngineTest, UnwritableResultFolderFailsTheJobWithTheReason) {
  const int a = AddProbed("a.wav");
  TBatchProcOptions naming;
  naming.DestFolder = (dir / "missing" / "folder").string();
  Run(a, Mp3(), naming);
  EXPECT_EQ(View().RunState, jsError);
  EXPECT_FALSE(View().Running);
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_NE(Job(a).Comment.find(naming.DestFolder), std::string::npos) << Job(a).Comment;
  EXPECT_NE(Job(a).Comment.find("No such file or directory"), std::string::npos);
  EXPECT_TRUE(fake->Tasks().empty());
}

// An error the loop did not expect (here the encoder raises while stopping)
// ends the run with the reason in the jobs' comments and the log; the next
// run starts as usual.
TEST_F(EngineTest, UnexpectedErrorEndsTheRunVisiblyAndTheLoopGoesOn) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  engine->ApplySettings(Mp3());
  qnbtest::ChangeWatch watch(*engine);
  ASSERT_TRUE(engine->RequestStart(-1, {}, {}));
  ASSERT_TRUE(fake->WaitForStarts(1));
  Succeed(0);
  fake->raiseOnStop = "device vanished";
  ASSERT_TRUE(engine->RequestStop());
  ASSERT_TRUE(watch.Until([](const TEngineSnapshot& s) { return !s.Running; }));
  const TEngineSnapshot s = engine->Snapshot();
  EXPECT_EQ(s.RunState, jsError);
  EXPECT_EQ(s.Jobs.at(0).State, jsDone);  // a finished job keeps its result
  EXPECT_EQ(s.Jobs.at(1).State, jsError);
  EXPECT_EQ(s.Jobs.at(1).Comment, "Compression engine error: device vanished");
  EXPECT_EQ(fake->Logged(), std::vector<std::string>{"Compression engine error: device vanished"});
}

TEST_F(EngineTest, EncoderErrorFailsTheRunAndTheLoopGoesOn) {
  const int a = AddProbed("a.wav");
  const int b = AddProbed("b.wav");
  fake->raiseOnAddTask = "FFmpeg libraries not loaded.";
  engine->ApplySettings(Mp3());
  ASSERT_TRUE(engine->RequestStart(-1, {}));
  // The engine thread picks the request up and survives the error.
  ASSERT_TRUE(qnbtest::SnapshotBecomes(
      *engine, [](const TEngineSnapshot& s) { return !s.StartPending && !s.Running; }));
  ASSERT_FALSE(View().StartPending);
  EXPECT_FALSE(View().Running);
  EXPECT_EQ(View().RunState, jsError);
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_EQ(Job(a).Comment, "FFmpeg libraries not loaded.");
  EXPECT_TRUE(Job(a).ResultFile.empty());
  EXPECT_EQ(Job(b).State, jsOpen);  // never reached
  fake->raiseOnAddTask.clear();
  ASSERT_TRUE(engine->RequestStart(-1, {}));
  ASSERT_TRUE(fake->WaitForStarts(1));
  EXPECT_TRUE(View().Running);
  EXPECT_EQ(fake->Tasks().size(), 2u);
}

TEST_F(EngineTest, StoppedAllJobsRunEndsStoppedAndLosesNothing) {
  const int a = AddProbed("a.wav");
  const int b = AddProbed("b.wav");
  const int c = AddProbed("c.wav");
  WriteFile(Src("qnb_b.mp3"), "older result");
  Run(-1, Mp3());
  Succeed(0);
  fake->WriteOutput(1, "partial");
  ASSERT_TRUE(engine->RequestStop());
  // The engine thread acts on the stop; the double then ends the open tasks.
  for (int i = 0; i < 500 && fake->Stops() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake->Stops(), 1);
  ASSERT_TRUE(
      qnbtest::SnapshotBecomes(*engine, [](const TEngineSnapshot& s) { return !s.Running; }));
  EXPECT_FALSE(View().Running);
  EXPECT_FALSE(View().StopPending);
  EXPECT_TRUE(View().Stopped);
  EXPECT_EQ(View().RunState, jsAllStopped);
  EXPECT_EQ(Job(a).State, jsDone);
  EXPECT_EQ(Job(b).State, jsOpen);
  EXPECT_TRUE(Job(b).Comment.empty());
  EXPECT_TRUE(Job(b).ResultFile.empty());
  EXPECT_EQ(Job(c).State, jsOpen);
  EXPECT_EQ(ReadFile(Src("qnb_b.mp3")), "older result");  // untouched
  EXPECT_FALSE(std::filesystem::exists(Src("qnb_c.mp3")));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  EXPECT_EQ(fake->Stops(), 1);  // one request, acted on once
}

TEST_F(EngineTest, StoppedSingleJobRunEndsOpen) {
  const int a = AddProbed("a.wav");
  Run(a, Mp3());
  ASSERT_TRUE(engine->RequestStop());
  ASSERT_TRUE(
      qnbtest::SnapshotBecomes(*engine, [](const TEngineSnapshot& s) { return !s.Running; }));
  EXPECT_EQ(View().RunState, jsOpen);
  EXPECT_EQ(Job(a).State, jsOpen);
  EXPECT_FALSE(View().Running);
  EXPECT_TRUE(View().Stopped);
}

TEST_F(EngineTest, ResultThatReplacesItsSourceKeepsTheSourceUntilSuccess) {
  const int a = AddProbed("voice.wav");
  TBatchProcOptions sameName;
  sameName.PrefixType = npNone;
  TComprParams original;
  original.FileFormat = ffOriginal;
  original.AudioBitrate = 64;
  ASSERT_TRUE(ResultOverwritesSource(Src("voice.wav"), sameName));

  // Without leave the run is refused before anything is written.
  Run(a, original, sameName);
  EXPECT_TRUE(fake->Tasks().empty());
  const TEngineSnapshot s = View();
  EXPECT_FALSE(s.Running);
  EXPECT_EQ(s.RunState, jsError);
  EXPECT_EQ(s.Jobs[0].State, jsError);
  EXPECT_EQ(s.Jobs[0].Comment,
            "Source and resulting file names are identical for '" + Src("voice.wav") + "'");
  TRunOptions replace;
  replace.ReplaceSource = true;
  Run(a, original, sameName, replace);
  ASSERT_EQ(fake->Tasks().size(), 1u);
  EXPECT_NE(fake->Tasks()[0].outputName, Src("voice.wav"));
  fake->WriteOutput(0, "half-written");
  fake->Finish(0, false, "Error while decoding stream #0:0");
  fake->Final();
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_EQ(Job(a).Comment, "Error while decoding stream #0:0");
  EXPECT_EQ(ReadFile(Src("voice.wav")), "source:voice.wav");

  Run(a, original, sameName, replace);
  Succeed(0, "smaller");
  fake->Final();
  EXPECT_EQ(Job(a).State, jsDone);
  EXPECT_EQ(Job(a).ResultFile, Src("voice.wav"));
  EXPECT_EQ(ReadFile(Src("voice.wav")), "smaller");
  EXPECT_EQ(Job(a).ResultSize, 7);
}

TEST_F(EngineTest, SucceededTaskWithoutOutputIsAFailure) {
  const int a = AddProbed("a.wav");
  Run(a, Mp3());
  std::filesystem::remove(fake->Tasks()[0].outputName);  // as when an empty output is deleted
  fake->Finish(0, true);
  fake->Final();
  EXPECT_EQ(Job(a).State, jsError);
  EXPECT_FALSE(Job(a).Comment.empty());
  EXPECT_TRUE(Job(a).ResultFile.empty());
  EXPECT_EQ(View().Progress.FilesSucceeded, 0);
}

TEST_F(EngineTest, DestroyingTheEngineMidRunLeavesNoHiddenFiles) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  Run(-1, Mp3());
  fake->WriteOutput(0, "partial");
  fake->reportOnStop = false;
  engine.reset();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  EXPECT_FALSE(std::filesystem::exists(Src("qnb_a.mp3")));
  EXPECT_EQ(ReadFile(Src("a.wav")), "source:a.wav");
}
