// quenbrel-cli with "original" and --replace-source keeps a source's
// container: a Matroska file stays Matroska in place.
#include <gtest/gtest.h>

#include "CliProgramFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::LibAudioFormat;

// name becomes the test-name suffix through the generator in INSTANTIATE_TEST_SUITE_P.
struct Source {
  const char* name;
  LibAudioFormat format;
};

class CliOriginalFormat : public CliProgram, public ::testing::WithParamInterface<Source> {};

TEST_P(CliOriginalFormat, ReplacedSourceKeepsItsContainerAndCodec) {
  if (!qnbtest::HavePrograms({"mediainfo"})) GTEST_SKIP() << "setup.sh installs mediainfo";
  const LibAudioFormat format = GetParam().format;
  const fs::path fixture = qnbtest::LibAudioFile(format, {48000, 2, 0.6, 96});
  // The codec is read from the untouched fixture, before any conversion can change it.
  const std::string codec = qnbtest::MediainfoText(fixture, "Audio;%Format%");
  // The copy gets its format's own extension, so the container is named as it would be in real
  // use.
  const fs::path source = Copy(fixture, "song" + qnbtest::Extension(format));
  // -b 64 forces a new encoding, and the empty prefix with --replace-source writes the result over
  // the source file.
  const Result r =
      Cli({"-f", "original", "-b", "64", "--prefix", "", "--replace-source", source.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Different bytes show the file really was rewritten, so the matching formats below are not just
  // the unchanged original.
  EXPECT_NE(qnbtest::ReadFile(source), qnbtest::ReadFile(fixture));
  // The container (General format) must match the fixture's, for example Matroska staying
  // Matroska.
  EXPECT_EQ(qnbtest::MediainfoText(source, "General;%Format%"),
            qnbtest::MediainfoText(fixture, "General;%Format%"));
  EXPECT_EQ(qnbtest::MediainfoText(source, "Audio;%Format%"), codec);
}

INSTANTIATE_TEST_SUITE_P(Sources, CliOriginalFormat,
                         ::testing::Values(Source{"MkvVorbis", LibAudioFormat::MkvVorbis},
                                           Source{"MkvOpus", LibAudioFormat::MkvOpus},
                                           Source{"MkvMp3", LibAudioFormat::MkvMp3},
                                           Source{"WebmOpus", LibAudioFormat::WebmOpus}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
