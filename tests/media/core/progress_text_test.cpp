// Status line and progress-output lines of a conversion run.
#include <gtest/gtest.h>

#include <limits>

#include "media/core/FFProgress.h"

namespace {

using qnb::TProgressSnapshot;

TProgressSnapshot Audio(std::int64_t size, std::int64_t pts, bool final = false) {
  TProgressSnapshot s;
  s.Size = size;
  s.Pts = pts;
  s.Final = final;
  return s;
}

TEST(ProgressText, StatusLineOfAudioRuns) {
  struct Row {
    TProgressSnapshot snapshot;
    const char* expected;
  };
  const Row rows[] = {
      // 80 kB in 5.12 s: 128 kbit/s.
      {Audio(81920, 5120000), "size=      80kB time=00:00:05.120 bitrate= 128.0kbits/s"},
      // Start of the output: no time yet, so no bit rate.
      {Audio(0, 0), "size=       0kB time=00:00:00.000 bitrate=N/A"},
      {Audio(0, std::numeric_limits<std::int64_t>::min()),
       "size=       0kB time=00:00:00.000 bitrate=N/A"},
      // A size nobody knows.
      {Audio(-1, 2000000), "size=N/A time=00:00:02.000 bitrate=N/A"},
      // Hours and minutes.
      {Audio(1024 * 1024, 3723456789LL), "size=    1024kB time=01:02:03.456 bitrate=   2.3kbits/s"},
  };
  for (const Row& r : rows) EXPECT_EQ(qnb::FormatStatusLine(r.snapshot), r.expected);
}

TEST(ProgressText, StatusLineWithVideoAndDroppedFrames) {
  TProgressSnapshot s = Audio(2048, 1000000, true);
  s.FrameNumber = 25;
  s.Fps = 5.0;
  s.VideoQuality = 2.0f;
  s.OtherVideo.push_back({0, 2, 3.5f});
  s.DupFrames = 1;
  s.DropFrames = 2;
  EXPECT_EQ(qnb::FormatStatusLine(s),
            "q=3.5 frame=   25 fps=5.0 q=2.0 Lsize=       2kB time=00:00:01.000 "
            "bitrate=  16.4kbits/s dup=1 drop=2");
  s.Fps = 30.0;
  s.Final = false;
  s.OtherVideo.clear();
  EXPECT_EQ(qnb::FormatStatusLine(s).substr(0, 30), "frame=   25 fps= 30 q=2.0 size");
}

TEST(ProgressText, ScriptLinesEndWithTheProgressState) {
  EXPECT_EQ(qnb::FormatProgressScript(Audio(81920, 5120000)),
            "bitrate= 128.0kbits/s\n"
            "total_size=81920\n"
            "out_time_ms=5120000\n"
            "out_time=00:00:05.120000\n"
            "dup_frames=0\n"
            "drop_frames=0\n"
            "progress=continue\n");
  EXPECT_EQ(qnb::FormatProgressScript(Audio(-1, 0, true)),
            "bitrate=N/A\n"
            "total_size=N/A\n"
            "out_time_ms=0\n"
            "out_time=00:00:00.000000\n"
            "dup_frames=0\n"
            "drop_frames=0\n"
            "progress=end\n");
}

TEST(ProgressText, BitRate) {
  EXPECT_FLOAT_EQ(qnb::ProgressBitRate(16000, 1000000), 128.0f);
  EXPECT_EQ(qnb::ProgressBitRate(16000, 0), -1.0f);
  EXPECT_EQ(qnb::ProgressBitRate(-5, 1000000), -1.0f);
}

}  // namespace
