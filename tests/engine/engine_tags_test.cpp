// Tags and cover pictures of the sources in the results, read back with
// tools that are not ours (mutagen, metaflac, mediainfo): the tags of every
// kind of source in every format with a place for them, and what a result
// does with a damaged or oversized picture or an overlong tag.
#include <functional>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

using namespace qnb;
using qnbtest::AudioShape;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

bool HaveTools() {
  return qnbtest::HaveMediaTools() && qnbtest::HaveMutagen() &&
         qnbtest::HavePrograms({"opusenc", "metaflac", "mediainfo"});
}

std::string FormatName(std::uint8_t format) {
  return format == ffOriginal ? "Original" : FileFormatName(format);
}

// A fixture changed by a mutagen script, made once per build: each start of
// Python costs more than the conversion the file is made for.
fs::path Tagged(const fs::path& fixture, const std::string& name, const std::string& script) {
  const std::string key = qnbtest::HashOf(fixture.filename().string() + "\n" + script);
  return qnbtest::StoredFile(key + "-" + name, [&](const fs::path& out) {
    fs::copy_file(fixture, out);
    int status = 0;
    const std::string output = qnbtest::RunMutagen(out, script, &status);
    if (status != 0) throw std::runtime_error("mutagen: " + output);
  });
}

const AudioShape kShape{44100, 2, 0.6, 96};

struct TagSource {
  const char* name;
  std::function<fs::path()> make;
};

std::vector<TagSource> TagSources() {
  using namespace qnbtest;
  return {
      {"vorbis.ogg", [] { return TaggedOggFile(kShape); }},
      {"opus.opus",
       [] {
         return TaggedOpusFile({48000, 2, 0.6, 96});
       }},
      {"id3.mp3", [] { return Mp3File(kShape); }},
      {"flac.flac", [] { return TaggedFlacFile(kShape); }},
      {"mp4.m4a",
       [] {
         return Tagged(LibAudioFile(LibAudioFormat::AacM4a, kShape), "fixture.m4a", R"(
f = mutagen.File(path)
if f.tags is None: f.add_tags()
f["\xa9nam"] = "Fixture Title"; f["\xa9ART"] = "Fixture Artist"; f["\xa9alb"] = "Fixture Album"
f.save())");
       }},
  };
}

class TagsKept : public EngineEncoder, public ::testing::WithParamInterface<std::uint8_t> {};

}  // namespace

// Vorbis and Opus comments (on the stream), ID3, FLAC's comments and MP4
// tags all reach the result's own tags.
TEST_P(TagsKept, TitleArtistAndAlbumOfEverySource) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const std::vector<TagSource> sources = TagSources();
  for (const TagSource& s : sources) AddCopy(s.make(), s.name);
  TComprParams p;
  p.FileFormat = GetParam();
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(-1, p));
  std::vector<fs::path> results;
  for (const TagSource& s : sources) {
    const TFileItem job = JobOf(s.name);
    ASSERT_EQ(job.State, jsDone) << s.name << ": " << job.Comment;
    results.push_back(job.ResultFile);
  }
  const std::vector<std::string> tags = qnbtest::MutagenTags(results);
  ASSERT_EQ(tags.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(tags[i], qnbtest::FixtureTags) << sources[i].name;
}

INSTANTIATE_TEST_SUITE_P(Formats, TagsKept,
                         ::testing::Values(ffMP3, ffOGG, ffWMA, ffOpus, ffFLAC, ffM4A),
                         [](const auto& info) { return FormatName(info.param); });

namespace {

// Sources whose cover picture is not a picture: the right type and a PNG
// name, bytes that no decoder reads.
std::vector<TagSource> DamagedCoverSources() {
  using namespace qnbtest;
  return {
      {"damaged-id3.mp3",
       [] {
         return Tagged(Mp3File(kShape), "damaged-id3.mp3", R"(
from mutagen.id3 import APIC
f = mutagen.File(path)
f.tags.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=b"not a picture " * 20))
f.save())");
       }},
      {"damaged-flac.flac",
       [] {
         return Tagged(TaggedFlacFile(kShape), "damaged-flac.flac", R"(
from mutagen.flac import Picture
f = mutagen.File(path)
pic = Picture(); pic.type = 3; pic.mime = "image/png"; pic.data = b"not a picture " * 20
f.add_picture(pic); f.save())");
       }},
      {"damaged-mp4.m4a",
       [] {
         return Tagged(LibAudioFile(LibAudioFormat::AacM4a, kShape), "damaged-mp4.m4a", R"(
from mutagen.mp4 import MP4Cover
f = mutagen.File(path)
if f.tags is None: f.add_tags()
f["\xa9nam"] = "Fixture Title"
f["covr"] = [MP4Cover(b"not a picture " * 20, imageformat=MP4Cover.FORMAT_PNG)]
f.save())");
       }},
  };
}

class DamagedCover : public EngineEncoder, public ::testing::WithParamInterface<std::uint8_t> {};

}  // namespace

// The sound converts, the picture stays out, and the comment says so.
TEST_P(DamagedCover, AudioConvertsWithoutThePicture) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  const std::vector<TagSource> sources = DamagedCoverSources();
  for (const TagSource& s : sources) AddCopy(s.make(), s.name);
  TComprParams p;
  p.FileFormat = GetParam();
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(-1, p));
  for (const TagSource& s : sources) {
    SCOPED_TRACE(s.name);
    const TFileItem job = JobOf(s.name);
    ASSERT_EQ(job.State, jsDone) << job.Comment;
    EXPECT_NE(job.Comment.find("cover picture"), std::string::npos) << job.Comment;
    EXPECT_TRUE(qnbtest::CoverBytes(job.ResultFile).empty());
    EXPECT_GT(qnbtest::LookAt(job.ResultFile).durationMs, 400);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedCover,
                         ::testing::Values(ffOriginal, ffMP3, ffOGG, ffOpus, ffFLAC, ffM4A),
                         [](const auto& info) { return FormatName(info.param); });

// A FLAC picture block holds at most 16 MiB: a larger cover stays out of a
// FLAC result, with a word in the comment.
TEST_F(EngineEncoder, CoverOverSixteenMebibytes) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  // The small PNG with a 17 MiB private chunk before its end, which decoders skip.
  const std::string script = R"(
import struct, zlib
from mutagen.id3 import APIC
png = open(sys.argv[2], "rb").read()
body = b"prVt" + bytes(17 * 1024 * 1024)
chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body))
png = png[:-12] + chunk + png[-12:]
f = mutagen.File(path)
f.tags.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=png))
f.save())";
  const fs::path source = dir / "big.mp3";
  // Made once per build; the picture's path differs between processes.
  const fs::path big = qnbtest::StoredFile(
      "big-cover-" + qnbtest::HashOf(script) + ".mp3", [&](const fs::path& out) {
        fs::copy_file(qnbtest::Mp3File(kShape), out);
        int status = 0;
        const std::string output = qnbtest::RunMutagen(
            out, "sys.argv.append('" + qnbtest::CoverPng().string() + "')\n" + script, &status);
        if (status != 0) throw std::runtime_error("mutagen: " + output);
      });
  fs::copy_file(big, source);
  engine->AddFile(source.string());
  TComprParams p;
  p.FileFormat = ffFLAC;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem flac = Job(0);
  ASSERT_EQ(flac.State, jsDone) << flac.Comment;
  EXPECT_NE(flac.Comment.find("cover picture"), std::string::npos) << flac.Comment;
  EXPECT_NE(flac.Comment.find("16 MiB"), std::string::npos) << flac.Comment;
  EXPECT_EQ(
      qnbtest::CommandOutput("metaflac --list --block-type=PICTURE '" + flac.ResultFile + "'"), "");
}

// An ASF header keeps each tag's length in 16 bits: a longer title is
// shortened to fit, the others stay whole, and the file stays readable.
TEST_F(EngineEncoder, WmaShortensAnOverlongTag) {
  if (!HaveTools()) GTEST_SKIP() << "setup.sh installs the tools this test needs";
  std::string title;
  while (title.size() < 40000) title += "Long title " + std::to_string(title.size()) + " ";
  const fs::path source = dir / "long.mp3";
  fs::copy_file(Tagged(qnbtest::Mp3File(kShape), "long.mp3",
                       "from mutagen.id3 import TIT2\nf = mutagen.File(path)\n"
                       "f.tags.add(TIT2(encoding=3, text='" +
                           title + "'))\nf.save()"),
                source);
  engine->AddFile(source.string());
  TComprParams p;
  p.FileFormat = ffWMA;
  p.AudioBitrate = 64;
  ASSERT_TRUE(RunAndWait(0, p));
  const TFileItem job = Job(0);
  ASSERT_EQ(job.State, jsDone) << job.Comment;
  const std::string tags = qnbtest::MutagenTags(job.ResultFile);
  const auto bar = tags.find('|');
  ASSERT_NE(bar, std::string::npos) << tags.substr(0, 200);
  const std::string kept = tags.substr(0, bar);
  EXPECT_GT(kept.size(), 30000u);
  EXPECT_LE(kept.size(), 32767u);
  EXPECT_EQ(title.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(tags.substr(bar), "|Fixture Artist|Fixture Album");
  EXPECT_GT(qnbtest::LookAt(job.ResultFile).durationMs, 400);
}
