// quenbrel-cli --quality: three levels of each format with a quality scale
// give growing average bit rates, and every result lasts exactly as long as
// its source, as decoders that are not ours play it.
#include <gtest/gtest.h>

#include "CliProgramFixture.h"
#include "IndependentTools.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::Quoted;

constexpr double kSourceSeconds = 3.0;

// Seconds of a file as sox reads it.
double SoxSeconds(const fs::path& wav) {
  const std::string text = qnbtest::CommandOutput("sox --i -D " + Quoted(wav.string()));
  return text.empty() ? 0 : std::stod(text);
}

// The playing time of a result by a decoder of its format that is not ours.
double PlayedSeconds(const std::string& format, const fs::path& file, const fs::path& scratch) {
  const std::string in = Quoted(file.string()), out = Quoted(scratch.string());
  if (format == "mp3")
    return qnbtest::RunCommand("lame --quiet --decode " + in + " " + out) == 0 ? SoxSeconds(scratch)
                                                                               : 0;
  if (format == "ogg")
    return qnbtest::RunCommand("oggdec --quiet -o " + out + " " + in) == 0 ? SoxSeconds(scratch)
                                                                           : 0;
  if (format == "opus") return qnbtest::OpusLook(file).seconds;
  return qnbtest::AacLook(file).seconds;
}

struct Scale {
  const char* format;
  double lengthSlack;  // seconds; M4A is measured by mediainfo from the file's own figures
};

void PrintTo(const Scale& scale, std::ostream* os) { *os << scale.format; }

class CliQuality : public CliProgram, public ::testing::WithParamInterface<Scale> {};

TEST_P(CliQuality, HigherLevelsGrowTheAverageRateAndKeepTheLength) {
  if (!qnbtest::HavePrograms({"sox", "lame", "oggdec", "opusinfo", "opusdec", "faad", "mediainfo"}))
    GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const Scale scale = GetParam();
  // Plucked strings over noise: music enough for a variable rate to vary.
  const fs::path source = dir / "in" / "song.wav";
  fs::create_directories(source.parent_path());
  ASSERT_EQ(qnbtest::RunCommand("sox -R -n -r 44100 -c 2 " + Quoted(source.string()) +
                                " synth 3 pluck C3 pluck E3 pinknoise vol 0.5"),
            0);
  double lastRate = 0;
  for (const char* level : {"0", "5", "10"}) {
    SCOPED_TRACE(std::string(scale.format) + " -Q " + level);
    const fs::path out = dir / "out" / level;
    const Result r = Cli({"-q", "-f", scale.format, "-Q", level, "-o", out.string(), source});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path result = fs::directory_iterator(out)->path();
    const double seconds = PlayedSeconds(scale.format, result, dir / "decoded.wav");
    EXPECT_NEAR(seconds, kSourceSeconds, scale.lengthSlack);
    const double rate = double(fs::file_size(result)) * 8 / kSourceSeconds;
    EXPECT_GT(rate, lastRate * 1.1) << "bit/s";
    lastRate = rate;
    if (std::string(scale.format) == "mp3") {
      // The Xing/LAME header tells players the rate varies.
      EXPECT_EQ(qnbtest::MediainfoText(result, "Audio;%BitRate_Mode%"), "VBR");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CliQuality,
                         ::testing::Values(Scale{"mp3", 0.001}, Scale{"ogg", 0.001},
                                           Scale{"opus", 0.001}, Scale{"m4a", 0.05}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
