// The guard of the samples an encoder receives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "media/core/FFSampleGuard.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

namespace {

struct FrameFree {
  void operator()(AVFrame* f) const { ff::av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

FramePtr MakeFrame(AVSampleFormat format, int channels, int samples) {
  FramePtr f(ff::av_frame_alloc());
  f->format = format;
  f->nb_samples = samples;
  ff::av_channel_layout_default(&f->ch_layout, channels);
  EXPECT_GE(ff::av_frame_get_buffer(f.get(), 0), 0);
  return f;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SampleGuard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries)); }
};

TEST_F(SampleGuard, PlanarFloatIsMadeFiniteAndClamped) {
  const std::vector<float> in = {0.25f, kNaN, kInf, -kInf, 1.5f, -2.0f, 1.0f, -1.0f};
  const std::vector<float> want = {0.25f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  FramePtr f = MakeFrame(AV_SAMPLE_FMT_FLTP, 2, int(in.size()));
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < in.size(); ++i)
      reinterpret_cast<float*>(f->extended_data[c])[i] = c == 0 ? in[i] : 0.5f;
  EXPECT_EQ(qnb::SanitizeSamples(f.get()), 5);
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<float*>(f->extended_data[0])[i], want[i]) << i;
    EXPECT_EQ(reinterpret_cast<float*>(f->extended_data[1])[i], 0.5f) << i;
  }
}

TEST_F(SampleGuard, PackedDoubleIsMadeFiniteAndClamped) {
  FramePtr f = MakeFrame(AV_SAMPLE_FMT_DBL, 2, 2);
  double* d = reinterpret_cast<double*>(f->data[0]);
  d[0] = 0.1;
  d[1] = std::nan("");
  d[2] = 1e300;
  d[3] = -0.75;
  EXPECT_EQ(qnb::SanitizeSamples(f.get()), 2);
  EXPECT_EQ(d[0], 0.1);
  EXPECT_EQ(d[1], 0.0);
  EXPECT_EQ(d[2], 1.0);
  EXPECT_EQ(d[3], -0.75);
}

TEST_F(SampleGuard, CleanAndIntegerFramesAreNotWritten) {
  FramePtr clean = MakeFrame(AV_SAMPLE_FMT_FLT, 1, 4);
  for (int i = 0; i < 4; ++i) reinterpret_cast<float*>(clean->data[0])[i] = 0.5f - 0.25f * i;
  FramePtr shared(ff::av_frame_clone(clean.get()));  // not writable: a copy would show
  const std::uint8_t* before = shared->data[0];
  EXPECT_EQ(qnb::SanitizeSamples(shared.get()), 0);
  EXPECT_EQ(shared->data[0], before);

  FramePtr ints = MakeFrame(AV_SAMPLE_FMT_S16, 1, 2);
  reinterpret_cast<std::int16_t*>(ints->data[0])[0] = -32768;
  EXPECT_EQ(qnb::SanitizeSamples(ints.get()), 0);
  EXPECT_EQ(reinterpret_cast<std::int16_t*>(ints->data[0])[0], -32768);
}

TEST_F(SampleGuard, SharedFrameIsCopiedBeforeRepair) {
  FramePtr original = MakeFrame(AV_SAMPLE_FMT_FLT, 1, 2);
  float* samples = reinterpret_cast<float*>(original->data[0]);
  samples[0] = kNaN;
  samples[1] = 0.5f;
  FramePtr shared(ff::av_frame_clone(original.get()));
  EXPECT_EQ(qnb::SanitizeSamples(shared.get()), 1);
  EXPECT_EQ(reinterpret_cast<float*>(shared->data[0])[0], 0.0f);
  EXPECT_TRUE(std::isnan(samples[0]));  // the other reference keeps its data
}

}  // namespace
