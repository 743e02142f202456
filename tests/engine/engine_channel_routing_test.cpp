// Surround sources converted to Opus keep every speaker's sound on that
// speaker: a tone per channel, decoded by opusdec (not our libraries) and
// located per channel.
#include <bit>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "SpeakerTones.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

struct Layout {
  const char* name;
  std::uint64_t mask;  // the speakers of the source's channels
  bool named = true;   // false: the WAV's header names no layout (mask 0)
};

class OpusChannelRouting : public EngineEncoder, public ::testing::WithParamInterface<Layout> {};

}  // namespace

TEST_P(OpusChannelRouting, EachToneStaysOnItsSpeaker) {
  if (!qnbtest::HavePrograms({"opusdec"})) GTEST_SKIP() << "setup.sh installs opus-tools";
  const Layout layout = GetParam();
  const fs::path source = dir / "speakers.wav";
  qnbtest::WriteSpeakerWav(source, layout.mask, 48000, 0.5, layout.named);
  engine->AddFile(source.string());
  TComprParams p;
  p.FileFormat = ffOpus;
  p.AudioBitrate = 256;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  ASSERT_EQ(job.State, jsDone) << job.Comment;
  const fs::path decoded = dir / "decoded.wav";
  ASSERT_EQ(qnbtest::RunCommand("opusdec --quiet '" + job.ResultFile + "' '" + decoded.string() +
                                "' 2>/dev/null"),
            0);
  const qnbtest::DecodedChannels channels = qnbtest::ReadWavChannels(decoded);
  EXPECT_EQ(channels.samples.size(), std::size_t(std::popcount(layout.mask)));
  EXPECT_EQ(qnbtest::RoutingFaults(layout.mask, channels), "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OpusChannelRouting,
    ::testing::Values(Layout{"Mono", 0x4}, Layout{"Stereo", 0x3}, Layout{"Surround30", 0x7},
                      Layout{"Quad", 0x33}, Layout{"QuadSide", 0x603}, Layout{"Five0", 0x37},
                      Layout{"Five0Side", 0x607}, Layout{"Five1", 0x3f}, Layout{"Five1Side", 0x60f},
                      Layout{"Six1", 0x70f}, Layout{"Seven1", 0x63f},
                      // Without a mask the channels are taken in the order
                      // of the layout Opus takes for their count.
                      Layout{"Unnamed3", 0x7, false}, Layout{"Unnamed4", 0x33, false},
                      Layout{"Unnamed5", 0x37, false}, Layout{"Unnamed7", 0x70f, false}),
    [](const auto& info) { return std::string(info.param.name); });
