// The result check through the real encoder: a normal conversion to each
// format passes it (the decoded result lasts as long as what was encoded),
// also with a cut, and the job ends as it would without the check.
#include "EngineEncoderFixture.h"
#include "MediaFixtures.h"
#include "engine/OutputFormats.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

class VerifiedFormat : public EngineEncoder, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(VerifiedFormat, NormalConversionPassesTheCheck) {
  const std::uint8_t format = GetParam();
  // AMR takes 8 kHz mono only; the recipe fits the others to their encoders.
  const bool amr = format == ffAMR;
  const fs::path source = amr ? qnbtest::ToneWav(2.0, 8000, 1) : qnbtest::ToneWav(2.0);
  AddCopy(source, "tone.wav");
  {
    TWriteLock write(lock);
    engine->CheckResults = true;
  }
  TComprParams params;
  params.FileFormat = format;
  params.AudioBitrate = amr ? 12 : format == ffFLAC ? 0 : 96;
  for (const std::int32_t cutEnd : {0, 1500}) {
    params.TrimE = cutEnd;
    ASSERT_TRUE(RunAndWait(0, params));
    const TFileItem job = Job(0);
    EXPECT_EQ(job.State, jsDone) << FileFormatName(format) << " cut " << cutEnd << ": "
                                 << job.Comment;
    EXPECT_TRUE(fs::exists(job.ResultFile)) << job.ResultFile;
    EXPECT_EQ(HiddenFiles(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VerifiedFormat,
                         ::testing::Values(ffOriginal, ffMP3, ffOGG, ffAAC, ffWMA, ffAMR, ffOpus,
                                           ffFLAC, ffM4A),
                         [](const auto& info) { return FileFormatName(info.param); });

}  // namespace
