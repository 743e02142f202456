// Result names from tags: sources tagged by lame, vorbiscomment and metaflac
// (tools that are not ours), probed by the engine, give the expected paths
// under the destination.
#include <functional>

#include "EngineEncoderFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"
#include "engine/JobResultPaths.h"

using namespace qnb;
using qnbtest::AudioShape;
using qnbtest::EngineEncoder;
namespace fs = std::filesystem;

namespace {

const AudioShape kShape{44100, 2, 0.4, 96};

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'', which closes the
// quote, adds an escaped quote and reopens it, so it's turns into 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Appending 2>&1 captures the tool's error output too, so a nonzero status throws with the command
// and everything it printed, and the test stops there.
void Run(const std::string& command) {
  int status = 0;
  const std::string output = qnbtest::CommandOutput(command + " 2>&1", &status);
  if (status != 0) throw std::runtime_error(command + ": " + output);
}

using TTags = std::vector<std::pair<std::string, std::string>>;

// An MP3 made by lame with its own tag options (--ta/--tl/--tt/--tn).
fs::path LameTagged(const fs::path& out, const TTags& tags) {
  std::string options;
  // Each pair becomes " option 'value'", so {"--tn", "3"} adds " --tn '3'"; an empty list gives
  // lame no tag options, as for bare.mp3.
  for (const auto& [option, value] : tags) options += " " + option + " " + Quote(value);
  Run("lame --quiet --cbr -b 96 --id3v2-only" + options + " " +
      Quote(qnbtest::ToneWav(kShape.seconds).string()) + " " + Quote(out.string()));
  return out;
}

// An Ogg Vorbis file whose comments vorbiscomment wrote (UTF-8 as given).
fs::path VorbisTagged(const fs::path& out, const TTags& tags) {
  fs::copy_file(qnbtest::OggFile(kShape), out, fs::copy_options::overwrite_existing);
  // copy_file keeps the stored fixture's permission bits; adding owner write lets the tool rewrite
  // the copy in place whatever those bits are.
  fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
  std::string options;
  for (const auto& [key, value] : tags) options += " -t " + Quote(key + "=" + value);
  // Standard input comes from /dev/null, so vorbiscomment gets no comments from it and never waits
  // for input.
  Run("vorbiscomment -R -w" + options + " " + Quote(out.string()) + " </dev/null");
  return out;
}

// A FLAC file whose tags metaflac wrote.
fs::path FlacTagged(const fs::path& out, const TTags& tags) {
  fs::copy_file(qnbtest::FlacFile(kShape), out, fs::copy_options::overwrite_existing);
  fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);
  // Removing all tags first leaves exactly the listed ones on the copy, none from the fixture.
  std::string options = " --remove-all-tags --no-utf8-convert";
  // The whole --set-tag=KEY=value is quoted as one argument, so spaces and shell characters in a
  // value reach metaflac unchanged.
  for (const auto& [key, value] : tags) options += " " + Quote("--set-tag=" + key + "=" + value);
  Run("metaflac" + options + " " + Quote(out.string()));
  return out;
}

// One row: the source's file name under in/, the function that makes it with its tags, and the
// expected result path.
struct NamedSource {
  std::string file;
  std::function<fs::path(const fs::path&, const TTags&)> make;
  TTags tags;
  std::string expected;  // under the destination
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

TEST_F(EngineEncoder, NamesFromTagsOfTaggedSources) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"vorbiscomment", "metaflac"}))
    GTEST_SKIP() << "needs lame, oggenc, flac, vorbiscomment and metaflac";
  // One "x" plus 150 two-byte characters is 301 bytes. The expected name below is "05 - " (5) +
  // "x" (1) + 122 × 2 (244) = 250 bytes; a 123rd character would make 252.
  const std::string longTitle = "x" + Repeat("\xC3\xA9", 150);  // 301 bytes
  // Missing artist, album or track give Unknown Artist, Unknown Album and 00; "9/12" keeps 9,
  // padded to 09. Path-breaking characters and control bytes become "_", so "../.." yields "_._"
  // and ".." yields "_". Identical tags in twin2 add " (2)".
  const NamedSource sources[] = {
      {"album.mp3",
       LameTagged,
       {{"--ta", "Artist One"}, {"--tl", "First Album"}, {"--tt", "Opening"}, {"--tn", "3"}},
       "Artist One/First Album/03 - Opening.mp3"},
      {"bare.mp3", LameTagged, {}, "Unknown Artist/Unknown Album/00 - bare.mp3"},
      {"partly.mp3",
       LameTagged,
       {{"--tt", "Only A Title"}, {"--tn", "9/12"}},
       "Unknown Artist/Unknown Album/09 - Only A Title.mp3"},
      {"hostile.ogg",
       VorbisTagged,
       {{"ARTIST", "AC/DC"},
        {"ALBUM", "Who? Me: \"Live\" <1>"},
        {"TITLE",
         "a*b|c\\d\x01"
         "e"},
        {"TRACKNUMBER", "12/14"}},
       "AC_DC/Who_ Me_ _Live_ _1_/12 - a_b_c_d_e.mp3"},
      {"escape.ogg",
       VorbisTagged,
       {{"ARTIST", "../.."}, {"ALBUM", ".."}, {"TITLE", "x"}},
       "_._/_/00 - x.mp3"},
      {"unicode.flac",
       FlacTagged,
       {{"ARTIST", "Björk"}, {"ALBUM", "東京"}, {"TITLE", "Ünïcödé ♫"}, {"TRACKNUMBER", "1"}},
       "Björk/東京/01 - Ünïcödé ♫.mp3"},
      // "05 - " and the title cut to 250 bytes on a character boundary, ".mp3" kept.
      {"long.flac",
       FlacTagged,
       {{"ARTIST", "A"}, {"ALBUM", "B"}, {"TITLE", longTitle}, {"TRACKNUMBER", "5"}},
       "A/B/05 - x" + Repeat("\xC3\xA9", 122) + ".mp3"},
      {"twin1.ogg",
       VorbisTagged,
       {{"ARTIST", "Twin"}, {"ALBUM", "Same"}, {"TITLE", "Song"}, {"TRACKNUMBER", "2"}},
       "Twin/Same/02 - Song.mp3"},
      {"twin2.flac",
       FlacTagged,
       {{"ARTIST", "Twin"}, {"ALBUM", "Same"}, {"TITLE", "Song"}, {"TRACKNUMBER", "2"}},
       "Twin/Same/02 - Song (2).mp3"},
  };
  fs::create_directories(dir / "in");
  // Each maker writes its file into in/, and the engine probes it as it is added.
  for (const NamedSource& s : sources)
    engine->AddFile(s.make(dir / "in" / s.file, s.tags).string());

  TBatchProcOptions naming;
  naming.NameFromTags = true;
  naming.DestFolder = (dir / "out").string();
  const std::vector<TFileItem> jobs = View().Jobs;
  // Jobs must match the sources one to one and in order, because index i pairs each row with its
  // job.
  ASSERT_EQ(jobs.size(), std::size(sources));
  for (int i = 0; i < int(std::size(sources)); ++i) {
    ASSERT_TRUE(jobs[std::size_t(i)].Probed) << sources[i].file;
    // JobResultPath sees the whole list, so twin2's " (2)" depends on twin1 coming before it.
    EXPECT_EQ(JobResultPath(jobs, i, naming, ffMP3),
              (dir / "out").string() + "/" + sources[i].expected)
        << sources[i].file;
  }
  // What the source panel shows is the tags as read.
  const TSourceTags& hostile = TagsOf(jobs[3]);
  // The raw tags are kept as read: "AC/DC" and "12/14" are changed only in the path.
  EXPECT_EQ(hostile.Artist, "AC/DC");
  EXPECT_EQ(hostile.Track, "12/14");
  EXPECT_EQ(TagsOf(jobs[0]).Album, "First Album");
  EXPECT_EQ(TagsOf(jobs[5]).Title, "Ünïcödé ♫");
}

TEST_F(EngineEncoder, RunWithNamesFromTagsMakesFoldersAndRefusesALeavingPattern) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"vorbiscomment"}))
    GTEST_SKIP() << "needs oggenc and vorbiscomment";
  fs::create_directories(dir / "in");
  const TTags tags = {{"ARTIST", "Band"}, {"ALBUM", "Record"}, {"TITLE", "One"}};
  engine->AddFile(VorbisTagged(dir / "in" / "a.ogg", tags).string());
  engine->AddFile(VorbisTagged(dir / "in" / "b.ogg", tags).string());
  TComprParams params;
  params.FileFormat = ffMP3;
  params.AudioBitrate = 64;
  TBatchProcOptions naming;
  naming.NameFromTags = true;
  naming.DestFolder = (dir / "out").string();
  // Two ".." steps after the artist folder climb above the destination.
  naming.NamePattern = "{artist}/../../{title}";
  ASSERT_TRUE(RunAndWait(-1, params, naming));
  EXPECT_NE(Job(0).Comment.find("leads out of the destination folder"), std::string::npos)
      << Job(0).Comment;
  // The refused pattern leaves no folder behind.
  EXPECT_FALSE(fs::exists(dir / "out"));

  // No TRACKNUMBER was written, so both names start with 00.
  naming.NamePattern = kDefaultNamePattern;
  ASSERT_TRUE(RunAndWait(-1, params, naming));
  EXPECT_EQ(Job(0).State, jsDone) << Job(0).Comment;
  EXPECT_EQ(Job(1).State, jsDone) << Job(1).Comment;
  EXPECT_EQ(Job(0).ResultFile, (dir / "out" / "Band" / "Record" / "00 - One.mp3").string());
  EXPECT_EQ(Job(1).ResultFile, (dir / "out" / "Band" / "Record" / "00 - One (2).mp3").string());
  EXPECT_GT(fs::file_size(Job(0).ResultFile), 0u);
  EXPECT_GT(fs::file_size(Job(1).ResultFile), 0u);

  // Without the first job the second one's name needs no number.
  engine->RemoveJob(0);
  // After the removal the former second job is index 0, and its path is worked out again from the
  // shorter list.
  EXPECT_EQ(engine->ResultPathFor(0), (dir / "out" / "Band" / "Record" / "00 - One.mp3").string());
}
