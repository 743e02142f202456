#include <gtest/gtest.h>

#include "engine/RunTexts.h"

namespace {

using namespace qnb;

TEST(RunTexts, RunningStatusAndTimeTexts) {
  TEngineSnapshot v;
  v.Running = true;
  v.RunState = jsCompressing;
  v.RunMode = TRunMode::Single;
  v.Progress.FilePercent = 42;
  v.Progress.OverallPercent = 42;
  EXPECT_EQ(RunningStatusText(v), "Compressing... 42% done.");
  v.RunState = jsQueued;
  v.RunMode = TRunMode::All;
  v.Progress.CurrentFileNumber = 2;
  v.Progress.FilesInRun = 5;
  v.Progress.OverallPercent = 37;
  EXPECT_EQ(RunningStatusText(v), "Batch compressing:.. file 2 of 5;  37% done.");
  v.Paused = true;
  EXPECT_EQ(RunningStatusText(v), "Batch compressing:.. file 2 of 5;  37% done. [PAUSED]");
  v.Progress.ElapsedSec = 30;
  v.Progress.EstimatedSec = 3725;
  v.Progress.RemainingSec = 3695;
  EXPECT_EQ(RunTimeText(v), "00:00:30 elapsed;  01:02:05 estimated;  01:01:35 time left");
}

struct TIdleCase {
  int Jobs;
  std::uint8_t RunState;
  int InRun;
  int Succeeded;
  bool StopPending;
  const char* Text;
  std::uint32_t Rgb;
};

TEST(RunTexts, IdleStatusLineByRunState) {
  const TIdleCase cases[] = {
      {0, jsDone, 0, 0, false, "No open files", 0x808080},
      {1, jsDone, 1, 1, false, "Compressed; ready to compress again.", 0x005BB7},
      {1, jsError, 1, 0, false, "Error! See comments in the file list for details.", 0xFF0000},
      {3, jsAllDone, 3, 3, false, "Batch compressing:  Done.  Successfully processed: 3 files.",
       0x008000},
      {3, jsAllDone, 3, 2, false,
       "Batch compressing:  Done.  Successfully processed: 2 files. Failed: 1 files.", 0x008000},
      {3, jsAllDone, 3, 2, true, "Batch compressing:  Stopped.  Successfully processed: 2 files.",
       0x008000},
      {3, jsAllStopped, 3, 1, false, "Batch processing stopped.", 0x000000},
      // Every job of the run failed: an error, not "Successfully processed: 0 files.".
      {2, jsAllDone, 2, 0, false, "Error! See comments in the file list for details.", 0xFF0000},
      {2, jsAllDone, 2, 0, true, "Batch compressing:  Stopped.  Successfully processed: 0 files.",
       0x008000},
      {2, jsOpen, 0, 0, false, "Ready to compress.", 0x008000},
      {2, jsNone, 0, 0, false, "Ready to compress.", 0x008000},
  };
  for (const TIdleCase& c : cases) {
    TEngineSnapshot v;
    v.JobCount = c.Jobs;
    v.RunState = c.RunState;
    v.Progress.FilesInRun = c.InRun;
    v.Progress.FilesSucceeded = c.Succeeded;
    v.StopPending = c.StopPending;
    const TStatusLine line = IdleStatusLine(v);
    EXPECT_EQ(line.Text, c.Text);
    EXPECT_EQ(line.Rgb, c.Rgb) << c.Text;
  }
}

}  // namespace
