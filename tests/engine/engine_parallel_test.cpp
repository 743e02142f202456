// Runs with several tasks at once, and result names whose numbers count up.
#include "EngineFixture.h"

using namespace qnb;
using qnbtest::EngineTest;

TEST_F(EngineTest, ParallelTasksReachTheEncodersStart) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  TRunOptions three;
  three.ParallelTasks = 3;
  Run(-1, Mp3(), {}, three);
  EXPECT_EQ(fake->StartCount(), 3);
}

TEST_F(EngineTest, OverallPercentCountsEveryRunningTask) {
  AddProbed("a.wav", 60);
  AddProbed("b.wav", 120);
  AddProbed("c.wav", 20);
  TRunOptions two;
  two.ParallelTasks = 2;
  Run(-1, Mp3(), {}, two);
  const auto overall = [this] { return View().Progress.OverallPercent; };
  fake->Progress(0, 30'000'000, 60'000'000);
  EXPECT_EQ(overall(), 15);  // 30 of 200 s
  fake->Progress(1, 30'000'000, 120'000'000);
  EXPECT_EQ(overall(), 30);  // 30 + 30 of 200 s
  fake->Progress(0, 60'000'000, 60'000'000);
  EXPECT_EQ(overall(), 45);
  Succeed(0);
  fake->Progress(1, 40'000'000, 120'000'000);
  EXPECT_EQ(overall(), 50);  // 60 done + 40 running
  fake->Progress(2, 10'000'000, 20'000'000);
  EXPECT_EQ(overall(), 55);  // 60 done + 40 + 10 running
}

TEST_F(EngineTest, OneTaskAtATimeKeepsTheReportsOwnPosition) {
  AddProbed("a.wav", 60);
  AddProbed("b.wav", 120);
  Run(-1, Mp3());
  fake->Progress(0, 60'000'000, 60'000'000);
  Succeed(0);
  fake->Progress(1, 30'000'000, 120'000'000);
  EXPECT_EQ(View().Progress.OverallPercent, 50);
}

TEST_F(EngineTest, NumberedNamesCountUpByJobWhenAsked) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  TBatchProcOptions naming;
  naming.KeepSourceName = false;
  naming.PrefixType = npNumber;
  naming.PrefixStartNumber = 7;
  naming.LeadingZeros = true;
  naming.NumberDigits = 3;
  TRunOptions byJob;
  byJob.NumbersCountByJob = true;
  Run(-1, Mp3(), naming, byJob);
  EXPECT_EQ(Job(0).ResultFile, Src("007.mp3"));
  EXPECT_EQ(Job(1).ResultFile, Src("008.mp3"));
  EXPECT_EQ(engine->ResultPathFor(1), Src("008.mp3"));  // the same path on every call
}

TEST_F(EngineTest, NumberedNamesStayTheSameByDefault) {
  AddProbed("a.wav");
  AddProbed("b.wav");
  TBatchProcOptions naming;
  naming.SuffixType = npNumber;
  naming.SuffixStartNumber = 5;
  Run(-1, Mp3(), naming);
  EXPECT_EQ(Job(0).ResultFile, Src("qnb_a5.mp3"));
  EXPECT_EQ(Job(1).ResultFile, Src("qnb_b5.mp3"));
}

TEST(NamingForJob, RaisesBothStartNumbersAndHoldsAtTheLargest) {
  TBatchProcOptions o;
  o.PrefixStartNumber = 1;
  o.SuffixStartNumber = 2147483646;
  const TBatchProcOptions third = NamingForJob(o, 2);
  EXPECT_EQ(third.PrefixStartNumber, 3);
  EXPECT_EQ(third.SuffixStartNumber, 2147483647);
  EXPECT_EQ(NamingForJob(o, 0), o);
  EXPECT_EQ(NamingForJob(o, -4), o);
}
