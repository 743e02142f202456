// quenbrel-media: its command line, and the built program converting video
// as a subprocess, the result checked by mediainfo.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "cli/MediaFrontEnd.h"

using namespace qnbtest;
using qnb::cli::ParseMediaCommand;

namespace {

// Options before -i belong to that input, options after it belong to the output, and the last
// argument is the output. Arguments with spaces come back quoted; without -y, Overwrite is false.
TEST(MediaFrontEndCommand, SplitsInputAndOutputOptions) {
  TempDir dir;
  const auto cmd = ParseMediaCommand({"-ss", "1", "-i", (dir / "in.avi").string(), "-c:v", "mjpeg",
                                      "-metadata", "title=A b", (dir / "out.mkv").string()});
  ASSERT_EQ(cmd.Error, "");
  ASSERT_EQ(cmd.Inputs.size(), 1u);
  EXPECT_EQ(cmd.Inputs[0].Options, "-ss 1");
  EXPECT_EQ(cmd.OutputOptions, "-c:v mjpeg -metadata \"title=A b\"");
  EXPECT_EQ(cmd.Output, (dir / "out.mkv").string());
  EXPECT_FALSE(cmd.Overwrite);
}

// An empty argument becomes a pair of quotes so it stays an argument, and quotes are escaped. A
// backslash before a space stays single, but the trailing one is doubled so it cannot escape the
// closing quote.
TEST(MediaFrontEndCommand, QuotesAsTheOptionStringsRead) {
  EXPECT_EQ(qnb::cli::QuoteOptionArgument("plain"), "plain");
  EXPECT_EQ(qnb::cli::QuoteOptionArgument(""), "\"\"");
  EXPECT_EQ(qnb::cli::QuoteOptionArgument("a \"b\""), "\"a \\\"b\\\"\"");
  EXPECT_EQ(qnb::cli::QuoteOptionArgument("dir\\ x\\"), "\"dir\\ x\\\\\"");
}

// args takes the temporary folder, so a case can make files before parsing, as existing_output
// does.
struct RefusalCase {
  const char* name;
  std::vector<std::string> (*args)(const TempDir& dir);
  const char* errorPart;
};

const RefusalCase Refusals[] = {
    {"no_input", [](const TempDir& d) { return std::vector<std::string>{(d / "o.mkv").string()}; },
     "No input"},
    {"output_is_input",
     [](const TempDir& d) {
       return std::vector<std::string>{"-i", (d / "x.avi").string(), (d / "x.avi").string()};
     },
     "is one of the inputs"},
    {"existing_output",
     [](const TempDir& d) {
       std::ofstream(d / "old.mkv") << "keep me";
       return std::vector<std::string>{"-i", (d / "in.avi").string(), (d / "old.mkv").string()};
     },
     "give -y"},
    {"two_inputs",
     [](const TempDir& d) {
       return std::vector<std::string>{"-i", (d / "a.avi").string(), "-i", (d / "b.avi").string(),
                                       (d / "o.mkv").string()};
     },
     "Only one input"},
};

class MediaFrontEndRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Only part of the message is checked, the part that says why.
TEST_P(MediaFrontEndRefusal, SaysWhy) {
  TempDir dir;
  const auto cmd = ParseMediaCommand(GetParam().args(dir));
  EXPECT_NE(cmd.Error.find(GetParam().errorPart), std::string::npos) << cmd.Error;
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(App, MediaFrontEndRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MediaFrontEndCommand, OverwriteAllowsAnExistingOutput) {
  TempDir dir;
  std::ofstream(dir / "old.mkv") << "replace me";
  const auto cmd =
      ParseMediaCommand({"-i", (dir / "in.avi").string(), "-y", (dir / "old.mkv").string()});
  EXPECT_EQ(cmd.Error, "");
  // -y is consumed by the front end and not passed on as an output option.
  EXPECT_TRUE(cmd.Overwrite);
  EXPECT_EQ(cmd.OutputOptions, "");
}

TEST(MediaFrontEndCommand, PreviewIsTheFrontEndsOwnSwitch) {
  TempDir dir;
  const auto cmd = ParseMediaCommand(
      {"-preview", "-i", (dir / "in.avi").string(), "-c:v", "mjpeg", (dir / "o.mkv").string()});
  EXPECT_EQ(cmd.Error, "");
  // -preview is consumed the same way: it is neither an input nor an output option.
  EXPECT_TRUE(cmd.Preview);
  EXPECT_EQ(cmd.Inputs.at(0).Options, "");
  EXPECT_EQ(cmd.OutputOptions, "-c:v mjpeg");
}

// Each argument goes in single quotes. timeout stops a hung run after 120 s, and stderr is merged
// so the log holds both streams.
std::string RunMediaProgram(const std::vector<std::string>& args, int* status) {
  std::string command = "timeout 120 '" QNB_BINARY_DIR "/app/quenbrel-media'";
  for (const std::string& a : args) command += " '" + a + "'";
  return CommandOutput(command + " 2>&1", status);
}

TEST(MediaFrontEndProgram, ConvertsVideoAndPrintsTheStatistics) {
  TempDir dir;
  const fs::path out = dir / "out.mkv";
  int status = -1;
  const std::string log =
      RunMediaProgram({"-i", VideoFile(VideoContainer::Avi, true, 1.0).string(), "-c:v", "mjpeg",
                       "-s", "160x120", "-c:a", "libvorbis", out.string()},
                      &status);
  ASSERT_EQ(status, 0) << log;
  // "video:" appears in the statistics printed at the end of a run.
  EXPECT_NE(log.find("video:"), std::string::npos) << log;
  EXPECT_EQ(MediainfoText(out, "Video;%Format% %Width%x%Height%"), "V_MJPEG 160x120");
  EXPECT_EQ(MediainfoText(out, "Audio;%Format%"), "Vorbis");
}

// The preview window shows beside the conversion, which still succeeds.
TEST(MediaFrontEndProgram, PreviewConvertsWithTheWindowShown) {
  TempDir dir;
  const fs::path out = dir / "out.mkv";
  int status = -1;
  // The offscreen platform lets the preview window open without a display.
  const std::string log = CommandOutput("QT_QPA_PLATFORM=offscreen timeout 120 '" QNB_BINARY_DIR
                                        "/app/quenbrel-media' -preview -i '" +
                                            VideoFile(VideoContainer::Avi, false, 1.0).string() +
                                            "' -c:v mjpeg -an '" + out.string() + "' 2>&1",
                                        &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(MediainfoText(out, "Video;%FrameCount%"), "25");
}

TEST(MediaFrontEndProgram, FailsWithStatusOneAndTheReason) {
  TempDir dir;
  int status = -1;
  const std::string log =
      RunMediaProgram({"-i", VideoFile(VideoContainer::Avi, false, 1.0).string(), "-c:v", "mpeg4",
                       "-pix_fmt", "rgb24", (dir / "out.avi").string()},
                      &status);
  EXPECT_EQ(status, 1) << log;
  // The reason is printed, not just the status.
  EXPECT_NE(log.find("cannot take the pixel format rgb24"), std::string::npos) << log;
}

// The subtitle encoder refuses text events after the header was written:
// the run fails and takes its half-written file away.
TEST(MediaFrontEndProgram, AFailedRunLeavesNoOutput) {
  TempDir dir;
  const fs::path srt = dir / "in.srt";
  std::ofstream(srt) << "1\n00:00:00,200 --> 00:00:00,600\nHello\n\n";
  const fs::path out = dir / "out.mkv";
  int status = -1;
  const std::string log =
      RunMediaProgram({"-i", srt.string(), "-c:s", "dvdsub", out.string()}, &status);
  EXPECT_EQ(status, 1) << log;
  EXPECT_NE(log.find("Subtitle encoding failed"), std::string::npos) << log;
  // No output file is left behind after the failure.
  EXPECT_FALSE(fs::exists(out));
}

// Every demuxed video stream comes with a rate the demuxer guessed, but a
// graph output fed by pictures of two rates has none (nor one source stream).
TEST(MediaFrontEndProgram, AnOutputWithoutAFrameRateFallsBackTo25) {
  TempDir dir;
  const fs::path out = dir / "out.avi";
  int status = -1;
  // hstack puts the two pictures side by side, so the expected 640x240 means two pictures of
  // 320x240. The fps=10 branch leaves the output without one rate, so the front end falls back to
  // 25.
  const std::string log =
      RunMediaProgram({"-i", VideoFile(VideoContainer::Avi, false, 1.0).string(), "-filter_complex",
                       "[0:v]fps=10[slow];[0:v][slow]hstack", "-c:v", "mpeg4", out.string()},
                      &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("No information about the input framerate is available. Falling back to a "
                     "default value of 25fps for output stream #0:0. Use the -r option if you "
                     "want a different framerate."),
            std::string::npos)
      << log;
  EXPECT_EQ(MediainfoText(out, "Video;%Format% %Width%x%Height% %FrameRate%"),
            "MPEG-4 Visual 640x240 25.000");
}

}  // namespace
