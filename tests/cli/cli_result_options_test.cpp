// quenbrel-cli's options for what a run leaves behind, run as a subprocess
// with the real encoder: mirrored sub-folders and --flat, --skip-existing,
// --keep-smaller, --verify and the savings line.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "CliProgramFixture.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::ReadFile;

// Runs the program as a subprocess like CliProgram and adds a source tree whose two files share a
// name.
class CliResultOptions : public CliProgram {
 protected:
  // in/A/cover.wav and in/B/cover.wav, two different tones.
  fs::path AlbumTree() {
    // Both files are named cover.wav, and the different lengths and tones make their results
    // differ.
    for (const char* album : {"A", "B"}) fs::create_directories(dir / "in" / album);
    fs::copy_file(qnbtest::WavFile({22050, 1, 16, 0.6, 440}), dir / "in" / "A" / "cover.wav");
    fs::copy_file(qnbtest::WavFile({22050, 1, 16, 0.8, 660}), dir / "in" / "B" / "cover.wav");
    return dir / "in";
  }
  // Reads the "comment" field of job i from a parsed JSON array.
  static std::string Comment(const QJsonArray& jobs, int i) {
    return Str(jobs[i].toObject(), "comment");
  }
};

// Same-named sources in in/A and in/B get results in out/A and out/B. With --flat both would
// become out/qnb_cover.mp3, so the run exits 2 with the clashing name on stderr and writes no
// result.
TEST_F(CliResultOptions, SameNamesInSubFoldersGoToMirroredSubFolders) {
  const fs::path tree = AlbumTree();
  const fs::path out = dir / "out";
  const Result r = Cli({"--json", "-o", out.string(), tree.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(Str(jobs[0].toObject(), "result"), (out / "A" / "qnb_cover.mp3").string());
  EXPECT_EQ(Str(jobs[1].toObject(), "result"), (out / "B" / "qnb_cover.mp3").string());
  ASSERT_TRUE(fs::exists(out / "A" / "qnb_cover.mp3"));
  ASSERT_TRUE(fs::exists(out / "B" / "qnb_cover.mp3"));
  // Different contents prove that neither result overwrote the other.
  EXPECT_NE(ReadFile(out / "A" / "qnb_cover.mp3"), ReadFile(out / "B" / "qnb_cover.mp3"));

  // --flat puts both into one file name: refused before anything is written.
  const fs::path flat = dir / "flat";
  const Result refused = Cli({"--flat", "-o", flat.string(), tree.string()});
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("cover"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(flat / "qnb_cover.mp3"));
}

// The first run converts. The second finds current results, marks them Done with "Result exists"
// and the existing size, and leaves them untouched. Once a source is newer than its result, only
// that one converts again.
TEST_F(CliResultOptions, SecondRunSkipsCurrentResultsUntilASourceChanges) {
  const fs::path tree = AlbumTree();
  const fs::path out = dir / "out";
  const std::vector<std::string> args = {"--json", "--skip-existing", "-o", out.string(),
                                         tree.string()};
  const Result first = Cli(args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Comment(Jobs(first), 0), "");
  // The first result's timestamp, checked after the second run to show the file was not rewritten.
  const auto written = fs::last_write_time(out / "A" / "qnb_cover.mp3");

  const Result second = Cli(args);
  ASSERT_EQ(second.status, 0) << second.err;
  const QJsonArray jobs = Jobs(second);
  ASSERT_EQ(jobs.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Str(jobs[i].toObject(), "status"), "Done");
    EXPECT_EQ(Comment(jobs, i), "Result exists");
    EXPECT_GT(jobs[i].toObject()["result_size"].toInteger(), 0);
  }
  EXPECT_EQ(fs::last_write_time(out / "A" / "qnb_cover.mp3"), written);
  // The count of skipped results is reported on stderr, apart from the JSON on stdout.
  EXPECT_NE(second.err.find("results existed: 2"), std::string::npos) << second.err;

  // A source changed after its result converts again; the other stays.
  fs::last_write_time(tree / "A" / "cover.wav",
                      fs::file_time_type::clock::now() + std::chrono::seconds(5));
  // The source's modification time was pushed 5 s into the future, so it is newer than its result.
  const Result third = Cli(args);
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(Comment(Jobs(third), 0), "");
  EXPECT_EQ(Comment(Jobs(third), 1), "Result exists");
}

// A 32 kbps MP3 re-encoded at 128 kbps grows, so its result is discarded. It still counts as
// processed, shown as a kept source, while the WAV gives a normal smaller result.
TEST_F(CliResultOptions, KeepSmallerDiscardsAResultThatGrew) {
  if (!qnbtest::HaveMediaTools()) GTEST_SKIP() << "lame, oggenc or flac missing";
  const fs::path small = Copy(qnbtest::Mp3File({44100, 2, 2.0, 32}), "small.mp3");
  const fs::path wav = Copy(qnbtest::WavFile({44100, 2, 16, 1.0, 440}), "tone.wav");
  const fs::path out = dir / "out";
  const Result r =
      Cli({"--keep-smaller", "-b", "128", "-o", out.string(), small.string(), wav.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Not smaller than the source; no result kept"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Successfully processed: 2 files (kept sources: 1)."), std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(out / "qnb_small.mp3"));
  EXPECT_TRUE(fs::exists(out / "qnb_tone.mp3"));
  // Only qnb_tone.mp3 remains: the discarded result leaves neither a file nor a temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 1);  // no hidden file left
}

// The text output must carry a "Saved ..." line right after the summary, with the percentage
// rounded to a whole number. For example, 176444 and 8400 bytes give 168044 × 100 / 176444 = 95.2,
// shown as "(95 %)".
TEST_F(CliResultOptions, VerifiedRunAndTheSavingsLine) {
  const fs::path wav = Copy(qnbtest::WavFile({44100, 2, 16, 1.0, 440}), "tone.wav");
  const fs::path out = dir / "out";
  const Result text = Cli({"--verify", "-b", "64", "-o", out.string(), wav.string()});
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  const std::int64_t source = std::int64_t(fs::file_size(wav));
  const std::int64_t result = std::int64_t(fs::file_size(out / "qnb_tone.mp3"));
  const std::string summary = "Successfully processed: 1 files.\n";
  const auto at = text.out.find(summary);
  ASSERT_NE(at, std::string::npos) << text.out;
  // Everything after the summary line must begin with the savings line.
  const std::string savings = text.out.substr(at + summary.size());
  EXPECT_EQ(savings.rfind("Saved ", 0), 0u) << text.out;
  const int percent = int(std::lround(double(source - result) * 100 / double(source)));
  EXPECT_NE(savings.find("(" + std::to_string(percent) + " %)"), std::string::npos) << savings;

  // With --json the array stays as it is; the line goes to standard error.
  fs::remove_all(out);
  // out is emptied first, so the second run converts again instead of meeting an existing result.
  const Result json = Cli({"--json", "--verify", "-b", "64", "-o", out.string(), wav.string()});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Jobs(json).size(), 1);
  // The savings line goes to stderr here, leaving the JSON array on stdout.
  EXPECT_NE(json.err.find("Saved "), std::string::npos) << json.err;
  EXPECT_EQ(json.out.find("Saved "), std::string::npos);
}

}  // namespace
