// Freeform tags added to MP4 files made by a muxer that is not ours
// (GStreamer's), with the movie box after the media data and before it;
// mutagen reads them back and faad still decodes every sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Fixtures.h"
#include "IndependentTools.h"
#include "engine/Mp4Tags.h"

namespace {

namespace fs = std::filesystem;

std::string MakeM4a(const fs::path& file, bool moovFirst) {
  return "gst-launch-1.0 -q audiotestsrc num-buffers=200 ! audioconvert ! avenc_aac ! "
         "mp4mux faststart=" +
         std::string(moovFirst ? "true" : "false") + " ! filesink location=" + file.string() +
         " >/dev/null 2>&1";
}

int DecodedSamples(const fs::path& file, const fs::path& wav) {
  if (qnbtest::RunCommand("faad -q -o " + wav.string() + " " + file.string() + " 2>/dev/null") != 0)
    return -1;
  return int(fs::file_size(wav));
}

TEST(Mp4Tags, FreeformItemsReadBackAndTheAudioStays) {
  ASSERT_TRUE(qnbtest::HavePrograms({"gst-launch-1.0", "faad"})) << "scripts/setup.sh --tests";
  ASSERT_TRUE(qnbtest::HaveMutagen());
  qnbtest::TempDir dir;
  for (const bool moovFirst : {false, true}) {
    SCOPED_TRACE(moovFirst ? "movie box first" : "movie box last");
    const fs::path file = dir / (moovFirst ? "first.m4a" : "last.m4a");
    ASSERT_EQ(qnbtest::RunCommand(MakeM4a(file, moovFirst)), 0);
    const int before = DecodedSamples(file, dir / "before.wav");
    ASSERT_GT(before, 0);
    ASSERT_EQ(qnb::AddItunesFreeformTags(file.string(), {{"replaygain_track_gain", "-3.21 dB"},
                                                         {"replaygain_track_peak", "0.912345"}}),
              "");
    const std::string read =
        qnbtest::RunMutagen(file,
                            "t = mutagen.File(path).tags\n"
                            "for k in ('replaygain_track_gain', 'replaygain_track_peak'):\n"
                            "    print(bytes(t['----:com.apple.iTunes:' + k][0]).decode())\n");
    EXPECT_EQ(read, "-3.21 dB\n0.912345\n");
    EXPECT_EQ(DecodedSamples(file, dir / "after.wav"), before);
  }
}

TEST(Mp4Tags, AFileWithoutAMovieBoxIsRefused) {
  qnbtest::TempDir dir;
  const fs::path file = dir / "not.m4a";
  std::ofstream(file, std::ios::binary) << "just some bytes, no boxes at all";
  EXPECT_NE(qnb::AddItunesFreeformTags(file.string(), {{"a", "b"}}), "");
  EXPECT_NE(qnb::AddItunesFreeformTags((dir / "missing.m4a").string(), {{"a", "b"}}), "");
}

}  // namespace
