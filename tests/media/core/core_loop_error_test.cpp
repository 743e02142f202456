// An error inside the conversion loop: the output is still closed properly,
// but the run is a failure with the error's text, not a success.
#include <gtest/gtest.h>

#include "CoreConvert.h"
#include "Fixtures.h"
#include "MediaFixtures.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFLoad.h"

using namespace qnbtest;

namespace {

// Lets a number of loop steps run, then fails the next one as a broken
// filter graph would.
class TFailAfterSteps : public qnb::TCustomFFmpeg {
 public:
  explicit TFailAfterSteps(int steps) : steps_(steps) {}

 protected:
  int TranscodeStep() override {
    return ++taken_ > steps_ ? AVERROR(EIO) : qnb::TCustomFFmpeg::TranscodeStep();
  }

 private:
  int steps_;
  int taken_ = 0;
};

}  // namespace

TEST(CoreLoop, ErrorInsideTheLoopFailsTheRunAndKeepsTheFileReadable) {
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  TempDir dir;
  const auto out = dir / "out.mp3";
  TFailAfterSteps task(40);
  qnb::TFileOptions in, o;
  task.InitFileOptions(in);
  ASSERT_GE(task.OpenInputFile(in, "", ToneWav(5.0).string(), ""), 0) << task.LastErrorText;
  task.FreeFileOptions(in);
  task.InitFileOptions(o);
  ASSERT_GE(
      task.OpenOutputFile(o, "-sn -f mp3 -c:a libmp3lame -b:a 128000 -vn", false, out.string(), ""),
      0)
      << task.LastErrorText;
  task.FreeFileOptions(o);
  ASSERT_TRUE(task.InitializeTranscode()) << task.LastErrorText;

  std::string error;
  try {
    task.Transcode();
  } catch (const qnb::FFmpegException& e) {
    error = e.what();
  }
  EXPECT_FALSE(task.TranscodeSucceeded);
  EXPECT_NE(error.find("Error while filtering"), std::string::npos) << error;
  const MediaInfo res = Inspect(out);
  EXPECT_TRUE(res.opened);
  EXPECT_EQ(res.decodeErrors, 0);
  EXPECT_LT(res.Seconds(), 4.0);
}
