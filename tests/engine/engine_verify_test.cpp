// The result check through the real encoder: a normal conversion to each
// format passes it (the decoded result lasts as long as what was encoded),
// also with a cut, and the job ends as it would without the check.
#include <tuple>
#include <vector>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "engine/OutputFormats.h"

using namespace qnb;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

const std::uint8_t kAllFormats[] = {ffOriginal, ffMP3,  ffOGG,  ffAAC, ffWMA,
                                    ffAMR,      ffOpus, ffFLAC, ffM4A};
const int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

class CheckedRun : public EngineEncoder {
 protected:
  // Sets the check on and runs every job with the settings; false on a timeout.
  bool RunChecked(const TComprParams& params) { return RunAndWait(-1, params, {}, Checked()); }
  static TRunOptions Checked() {
    TRunOptions options;
    options.CheckResults = true;
    return options;
  }
};

class VerifiedFormat : public EngineEncoder, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(VerifiedFormat, NormalConversionPassesTheCheck) {
  const std::uint8_t format = GetParam();
  // AMR takes 8 kHz mono only; the recipe fits the others to their encoders.
  const bool amr = format == ffAMR;
  const fs::path source = amr ? qnbtest::ToneWav(2.0, 8000, 1) : qnbtest::ToneWav(2.0);
  AddCopy(source, "tone.wav");
  TRunOptions checked;
  checked.CheckResults = true;
  TComprParams params;
  params.FileFormat = format;
  params.AudioBitrate = amr ? 12 : format == ffFLAC ? 0 : 96;
  for (const std::int32_t cutEnd : {0, 1500}) {
    params.TrimE = cutEnd;
    ASSERT_TRUE(RunAndWait(0, params, {}, checked));
    const TFileItem job = Job(0);
    EXPECT_EQ(job.State, jsDone) << FileFormatName(format) << " cut " << cutEnd << ": "
                                 << job.Comment;
    EXPECT_TRUE(fs::exists(job.ResultFile)) << job.ResultFile;
    EXPECT_EQ(HiddenFiles(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, VerifiedFormat, ::testing::ValuesIn(kAllFormats),
                         [](const auto& info) { return FileFormatName(info.param); });

// Every format at every usual rate, mono and stereo, converted and copied,
// from the start and with a cut start: all pass the check. A conversion reads
// a WAV tone; a copy (bit rate 0) reads a file of the format itself ("Original":
// an MP3). Left out: copies of AMR other than 8 kHz mono (no such AMR file
// exists; a conversion to AMR fits any source to 8 kHz mono and stays in).
// FLAC has no bit rate and AMR one fixed shape, so their "copy" rows encode
// files of their format again; an AMR copy proper ("Original") is among the
// reported cases below.
class VerifiedTable : public CheckedRun,
                      public ::testing::WithParamInterface<std::tuple<std::uint8_t, bool>> {
 protected:
  static fs::path CopySource(std::uint8_t format, const qnbtest::AudioShape& s) {
    using qnbtest::LibAudioFormat;
    switch (format) {
      case ffOGG:
        return qnbtest::OggFile(s);
      case ffAAC:
        return qnbtest::LibAudioFile(LibAudioFormat::AacAdts, s);
      case ffM4A:
        return qnbtest::LibAudioFile(LibAudioFormat::AacM4a, s);
      case ffWMA:
        return qnbtest::LibAudioFile(LibAudioFormat::WmaAsf, s);
      case ffAMR:
        return qnbtest::LibAudioFile(LibAudioFormat::AmrNb, s);
      case ffOpus:
        return qnbtest::OpusFile(s);
      case ffFLAC:
        return qnbtest::FlacFile(s);
      default:  // MP3 and "Original"
        return qnbtest::Mp3File(s);
    }
  }
};

TEST_P(VerifiedTable, EveryRateAndLayoutIsDone) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"opusenc"}))
    GTEST_SKIP() << "setup.sh installs lame, oggenc, flac and opusenc";
  const auto [format, copy] = GetParam();
  std::vector<std::string> names;
  for (const int rate : kRates)
    for (const int channels : {1, 2}) {
      if (copy && format == ffAMR && (rate != 8000 || channels != 1)) continue;
      const qnbtest::AudioShape shape{rate, channels, 1.0, 32 * channels};
      const std::string name = std::to_string(rate) + "-" + std::to_string(channels);
      AddCopy(copy ? CopySource(format, shape) : qnbtest::ToneWav(1.0, rate, channels),
              name + (copy ? CopySource(format, shape).extension().string() : ".wav"));
      names.push_back(name);
    }
  TComprParams params;
  params.FileFormat = format;
  params.AudioBitrate = copy ? 0 : 64;
  for (const std::int32_t cutStart : {0, 300}) {
    params.TrimB = cutStart;
    ASSERT_TRUE(RunChecked(params));
    for (std::size_t i = 0; i < names.size(); ++i) {
      const TFileItem job = Job(int(i));
      EXPECT_EQ(job.State, jsDone) << FileFormatName(format) << (copy ? " copy " : " ") << names[i]
                                   << " cut start " << cutStart << ": " << job.Comment;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FormatsRatesLayouts, VerifiedTable,
                         ::testing::Combine(::testing::ValuesIn(kAllFormats), ::testing::Bool()),
                         [](const auto& info) {
                           return FileFormatName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Copied" : "Converted");
                         });

// Sources and settings whose good results were once refused by the check.
struct ReportedCase {
  const char* name;
  std::function<fs::path()> source;
  std::uint8_t format;
  std::int32_t kbps;
  std::int32_t cutStart, cutEnd;
};

class VerifiedReported : public CheckedRun, public ::testing::WithParamInterface<ReportedCase> {};

TEST_P(VerifiedReported, IsDone) {
  const ReportedCase& c = GetParam();
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"sox"}))
    GTEST_SKIP() << "setup.sh installs lame, oggenc, flac and sox";
  const fs::path source = c.source();
  AddCopy(source, std::string("source") + source.extension().string());
  TComprParams params;
  params.FileFormat = c.format;
  params.AudioBitrate = c.kbps;
  params.TrimB = c.cutStart;
  params.TrimE = c.cutEnd;
  ASSERT_TRUE(RunChecked(params));
  const TFileItem job = Job(0);
  EXPECT_EQ(job.State, jsDone) << job.Comment;
  EXPECT_TRUE(fs::exists(job.ResultFile)) << job.ResultFile;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifiedReported,
    ::testing::Values(
        ReportedCase{"Aac50msAt8kHz", [] { return qnbtest::ToneWav(0.05, 8000, 1); }, ffAAC, 64, 0,
                     0},
        ReportedCase{"M4a50msAt8kHz", [] { return qnbtest::ToneWav(0.05, 8000, 1); }, ffM4A, 64, 0,
                     0},
        ReportedCase{"Aac1sAt8kHz", [] { return qnbtest::ToneWav(1.0, 8000, 2); }, ffAAC, 64, 0, 0},
        ReportedCase{"M4a1sAt8kHz", [] { return qnbtest::ToneWav(1.0, 8000, 2); }, ffM4A, 64, 0, 0},
        ReportedCase{"Aac10msAt96kHz", [] { return qnbtest::ToneWav(0.01, 96000, 2); }, ffAAC, 64,
                     0, 0},
        ReportedCase{"AacCutOf1msAfter1s", [] { return qnbtest::ToneWav(2.0, 8000, 1); }, ffAAC, 64,
                     1000, 1001},
        ReportedCase{"AacCutOf1ms", [] { return qnbtest::ToneWav(2.0); }, ffAAC, 64, 0, 1},
        ReportedCase{"M4aFrom6kHz", [] { return qnbtest::ToneWav(2.0, 6000, 1); }, ffM4A, 64, 0, 0},
        ReportedCase{
            "M4aFromAmr",
            [] {
              return qnbtest::LibAudioFile(qnbtest::LibAudioFormat::AmrNb, {8000, 1, 2.0, 12});
            },
            ffM4A, 64, 0, 0},
        ReportedCase{"M4aFromAmrWithPauses",
                     [] { return qnbtest::BrokenFile(qnbtest::BrokenKind::AmrNbWithPauses); },
                     ffM4A, 64, 0, 0},
        ReportedCase{"Mp3CopyWithCutStart",
                     [] {
                       return qnbtest::Mp3File({44100, 2, 3.0, 128});
                     },
                     ffMP3, 0, 1000, 0},
        ReportedCase{"Mp3CopyWithCutStartAt11kHz",
                     [] {
                       return qnbtest::Mp3File({11025, 1, 3.0, 32});
                     },
                     ffMP3, 0, 500, 0},
        ReportedCase{"AmrCopy",
                     [] { return qnbtest::BrokenFile(qnbtest::BrokenKind::AmrNbWithPauses); },
                     ffAMR, 0, 0, 0},
        ReportedCase{"AmrCopyAsOriginal",
                     [] { return qnbtest::BrokenFile(qnbtest::BrokenKind::AmrNbWithPauses); },
                     ffOriginal, 0, 0, 0},
        ReportedCase{"WmaAt8kHz", [] { return qnbtest::ToneWav(3.0, 8000, 2); }, ffWMA, 64, 0, 0},
        ReportedCase{"WmaAt32kHz", [] { return qnbtest::ToneWav(3.0, 32000, 2); }, ffWMA, 64, 0,
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
