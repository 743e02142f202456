#include <gtest/gtest.h>

#include <fstream>

#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"
#include "media/core/FFmpegRecords.h"
#include "Fixtures.h"

using namespace qnb;

namespace {

class FFmpegRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadSet(EncoderLibraries)) << FFLoader().LastLoadError();
  }
};

// A muxer context writing to `file`, its byte stream open.
AVFormatContext* OpenMuxer(const std::string& file) {
  AVFormatContext* c = nullptr;
  if (ff::avformat_alloc_output_context2(&c, nullptr, "mp3", file.c_str()) < 0) return nullptr;
  if (ff::avio_open(&c->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) {
    ff::avformat_free_context(c);
    return nullptr;
  }
  return c;
}

}  // namespace

TEST_F(FFmpegRecordsTest, DictCopiesAreIndependent) {
  TDict a;
  a.Set("comment", "x");
  TDict b = a;
  b.Set("comment", "y");
  b.Set("title", "t");
  EXPECT_STREQ(a.Get("comment"), "x");
  EXPECT_EQ(a.Count(), 1);
  EXPECT_STREQ(b.Get("comment"), "y");
  TDict c = std::move(b);
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(c.Count(), 2);
  c.Remove("title");
  EXPECT_FALSE(c.Has("title"));
}

TEST_F(FFmpegRecordsTest, ClosingAnOutputRemovesItOnlyWhenEmpty) {
  qnbtest::TempDir dir;
  const std::string empty = (dir / "empty.mp3").string();
  const std::string written = (dir / "written.mp3").string();
  {
    OutputContextPtr e = MakeOutputContextPtr(OpenMuxer(empty));
    OutputContextPtr w = MakeOutputContextPtr(OpenMuxer(written));
    ASSERT_TRUE(e && w);
    ff::avio_write(w->pb, reinterpret_cast<const unsigned char*>("data"), 4);
    EXPECT_TRUE(std::filesystem::exists(empty));
  }
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(written), 4u);
}

TEST_F(FFmpegRecordsTest, SegmentCloneSharesEncoderAndCopiesOptions) {
  TOutputStreamRec ost;
  ost.EncoderContext = MakeSharedCodecContext(ff::avcodec_alloc_context3(nullptr));
  ost.EncoderOpts.Set("b", "128000");
  ost.FilteredFrame.reset(ff::av_frame_alloc());
  auto clone = ost.CloneForSegment();
  EXPECT_EQ(clone->EncoderContext.get(), ost.EncoderContext.get());
  EXPECT_EQ(clone->FilteredFrame.get(), nullptr);
  EXPECT_NE(clone->EncoderOpts.get(), ost.EncoderOpts.get());
  EXPECT_STREQ(clone->EncoderOpts.Get("b"), "128000");
}
