// Timestamp repair before packets reach the muxer.
#include <gtest/gtest.h>

#include "media/base/FFOwners.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

namespace {

class TMuxRepair : public qnb::TCustomFFmpeg {
 public:
  using TCustomFFmpeg::RepairMuxTimestamps;
};

struct RepairCase {
  const char* name;
  std::int64_t lastMuxDts, pts, dts;
  std::int64_t wantPts, wantDts;
};

class CoreMuxRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(CoreMuxRepair, RepairsTheTimestamps) {
  ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries));
  AVFormatContext* s = nullptr;
  ASSERT_GE(ff::avformat_alloc_output_context2(&s, nullptr, "mp3", nullptr), 0);
  std::unique_ptr<AVFormatContext, qnb::OutputContextCloser> owner(s);
  AVStream* st = ff::avformat_new_stream(s, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  qnb::TOutputStreamRec ost;
  ost.Stream = st;
  ost.LastMuxDts = GetParam().lastMuxDts;
  AVPacket* pkt = ff::av_packet_alloc();
  pkt->pts = GetParam().pts;
  pkt->dts = GetParam().dts;
  TMuxRepair task;
  task.RepairMuxTimestamps(s, pkt, ost);
  EXPECT_EQ(pkt->pts, GetParam().wantPts);
  EXPECT_EQ(pkt->dts, GetParam().wantDts);
  ff::av_packet_free(&pkt);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreMuxRepair,
                         ::testing::Values(RepairCase{"in_order", 100, 101, 101, 101, 101},
                                           RepairCase{"one_back", 100, 99, 99, 101, 101},
                                           RepairCase{"repeated", 100, 100, 100, 101, 101},
                                           RepairCase{"dts_after_pts", 100, 150, 160, 150, 150},
                                           RepairCase{"first_packet", AV_NOPTS_VALUE, 5, 5, 5, 5},
                                           RepairCase{"no_pts", 100, AV_NOPTS_VALUE, 90,
                                                      AV_NOPTS_VALUE, 101}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
