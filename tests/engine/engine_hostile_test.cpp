// What a run may write and how its results are judged: files compared by
// what the paths lead to, results without most of their sound, damaged
// sources, cuts past the end, names too long, replaced files' permissions.
#include <sys/stat.h>

#include <filesystem>

#include "EngineFixture.h"
#include "engine/BatchProcOptions.h"
#include "engine/PathIdentity.h"
#include "engine/ResultFiles.h"

using namespace qnb;
using qnbtest::EngineTest;
namespace fs = std::filesystem;

namespace {

TBatchProcOptions NoPrefix() {
  TBatchProcOptions n;
  n.PrefixType = npNone;
  return n;
}

TComprParams Original() {
  TComprParams p;
  p.FileFormat = ffOriginal;
  p.AudioBitrate = 64;
  return p;
}

class EngineWrites : public EngineTest {
 protected:
  // The engine's verdict on a refused run: nothing handed to the encoder,
  // the run over, and the job's comment.
  std::string RefusedComment(int job) {
    EXPECT_TRUE(fake->Tasks().empty());
    const qnb::TEngineSnapshot e = View();
    EXPECT_FALSE(e.Running);
    EXPECT_EQ(e.RunState, jsError);
    EXPECT_EQ(e.Jobs[std::size_t(job)].State, jsError);
    return e.Jobs[std::size_t(job)].Comment;
  }
};

}  // namespace

// The result of a.wav is qnb_a.mp3, which is itself a job's source: a second
// run over a folder must not replace it, also when that job is not in the run.
TEST_F(EngineWrites, ResultThatIsAnotherJobsSourceRefusesTheRun) {
  const int a = AddProbed("a.wav");
  const int earlier = AddProbed("qnb_a.mp3", 60, "MP3", "MP3FLOAT");
  Run(earlier, Mp3());  // done: not compressed again
  Succeed(0);
  fake->Final();
  Run(-1, Mp3());
  EXPECT_EQ(RefusedComment(a), "The result of '" + Src("a.wav") + "' would replace the source '" +
                                   Src("qnb_a.mp3") + "'");
  EXPECT_EQ(Job(earlier).State, jsDone);  // not written, not blamed
  EXPECT_EQ(ReadFile(Src("qnb_a.mp3")), "source:qnb_a.mp3");
}

// Paths that differ as text but lead to one file: a linked folder, "..".
TEST_F(EngineWrites, PathsAreComparedByTheFileTheyLeadTo) {
  const int a = AddProbed("a.wav");
  fs::create_directory(dir / "sub");
  fs::create_directory_symlink(dir.path(), dir / "link");
  const struct {
    std::string destination;
    const char* why;
  } cases[] = {
      {(dir / "link").string(), "a linked folder"},
      {(dir / "sub" / "..").string(), "a folder by way of its parent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TBatchProcOptions naming = NoPrefix();
    naming.DestFolder = c.destination;
    Run(a, Original(), naming);
    EXPECT_EQ(RefusedComment(a),
              "Source and resulting file names are identical for '" + Src("a.wav") + "'");
    EXPECT_EQ(ReadFile(Src("a.wav")), "source:a.wav");
  }
}

TEST_F(EngineWrites, TwoResultsInOneFileRefuseTheRun) {
  fs::create_directory(dir / "x");
  fs::create_directory(dir / "y");
  const int a = AddProbed("x/song.wav");
  AddProbed("y/song.flac", 60, "FLAC", "FLAC");
  TBatchProcOptions naming;
  naming.DestFolder = (dir / "out").string();
  Run(-1, Mp3(), naming);
  EXPECT_EQ(RefusedComment(a), "'" + Src("x/song.wav") + "' and '" + Src("y/song.flac") +
                                   "' would both be written to '" +
                                   (dir / "out" / "qnb_song.mp3").string() + "'");
}

TEST_F(EngineWrites, PrefixOrSuffixWithASlashRefusesTheRun) {
  const int a = AddProbed("a.wav");
  TBatchProcOptions up;
  up.PrefixText = "../";
  Run(a, Mp3(), up);
  EXPECT_EQ(RefusedComment(a), "The prefix '../' contains '/': results stay in their folder");
  TBatchProcOptions down;
  down.SuffixType = npText;
  down.SuffixText = "/x";
  Run(a, Mp3(), down);
  EXPECT_EQ(RefusedComment(a), "The suffix '/x' contains '/': results stay in their folder");
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "a.mp3"));
}

TEST_F(EngineWrites, CutPastTheEndAndOverlongNamesAreRefusedByJob) {
  const int a = AddProbed("a.wav", 5);
  const int b = AddProbed(std::string(250, 'b') + ".wav", 5);
  TComprParams cut = Mp3();
  cut.TrimB = 7000;
  Run(a, cut);
  EXPECT_EQ(RefusedComment(a), "The cut begins at 7.000 s, after the end of the source (5.000 s)");
  Run(b, Mp3());
  EXPECT_EQ(RefusedComment(b).rfind("The result name is longer than the file system allows", 0),
            0u);
}

struct TReportCase {
  const char* name;
  std::int64_t resultUs;
  const char* notice;
  int trimB, trimE;
  const char* comment;
};

// A run that succeeded but lost most of its sound, or read a damaged
// source, is done with a comment that says so.
TEST_F(EngineWrites, ShortOrDamagedResultsAreDoneWithAComment) {
  const TReportCase cases[] = {
      {"complete", 59'800'000, "", 0, 0, ""},
      {"half", 30'000'000, "", 0, 0, ""},
      {"short", 140'000, "", 0, 0, "The result holds only 0.14 s of the 60.00 s expected"},
      {"short_cut", 4'000'000, "", 10'000, 20'000,
       "The result holds only 4.00 s of the 10.00 s expected"},
      {"complete_cut", 10'000'000, "", 10'000, 20'000, ""},
      {"damaged", 59'000'000, "The source is damaged: 1 of 2000 frames could not be decoded", 0, 0,
       "The source is damaged: 1 of 2000 frames could not be decoded"},
      {"damaged_short", 1'000'000, "The source is damaged: 9 of 10 frames could not be decoded", 0,
       0,
       "The source is damaged: 9 of 10 frames could not be decoded. The result holds only 1.00 s "
       "of the 60.00 s expected"},
      {"unknown", -1, "", 0, 0, ""},
  };
  const int a = AddProbed("a.wav");
  for (const TReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TComprParams p = Mp3();
    p.TrimB = c.trimB;
    p.TrimE = c.trimE;
    p.NamingCounter = int(&c - cases);  // a change, so that the job runs again
    Run(a, p);
    ASSERT_EQ(fake->Tasks().size(), 1u);
    fake->WriteOutput(0, "encoded");
    fake->Finish(0, true, {}, c.resultUs, c.notice);
    fake->Final();
    {
      const qnb::TEngineSnapshot e = View();
      EXPECT_EQ(e.Jobs[std::size_t(a)].State, jsDone);
      EXPECT_EQ(e.Jobs[std::size_t(a)].Comment, c.comment);
      EXPECT_EQ(ReadFile(e.Jobs[std::size_t(a)].ResultFile), "encoded");
    }
  }
}

// The same short result where it would replace its source: the source stays.
TEST_F(EngineWrites, ShortResultNeverReplacesItsSource) {
  const int a = AddProbed("voice.wav");
  TRunOptions replace;
  replace.ReplaceSource = true;
  Run(a, Original(), NoPrefix(), replace);
  ASSERT_EQ(fake->Tasks().size(), 1u);
  fake->WriteOutput(0, "nearly nothing");
  fake->Finish(0, true, {}, 140'000);
  fake->Final();
  {
    const qnb::TEngineSnapshot e = View();
    EXPECT_EQ(e.Jobs[std::size_t(a)].State, jsError);
    EXPECT_EQ(e.Jobs[std::size_t(a)].Comment,
              "The result holds only 0.14 s of the 60.00 s expected; the source was kept");
    EXPECT_TRUE(e.Jobs[std::size_t(a)].ResultFile.empty());
  }
  EXPECT_EQ(ReadFile(Src("voice.wav")), "source:voice.wav");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);  // no hidden file left
}

// A result that replaces a file takes its mode; while it is written, the
// hidden file is no more open to others than the file it will replace.
TEST_F(EngineWrites, ReplacedFileKeepsItsMode) {
  const int a = AddProbed("private.wav");
  fs::permissions(Src("private.wav"), fs::perms::owner_read | fs::perms::owner_write);
  TRunOptions replace;
  replace.ReplaceSource = true;
  Run(a, Original(), NoPrefix(), replace);
  ASSERT_EQ(fake->Tasks().size(), 1u);
  const fs::perms private_ = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(fake->Tasks()[0].outputName).permissions(), private_);
  Succeed(0, "smaller");
  fake->Final();
  EXPECT_EQ(ReadFile(Src("private.wav")), "smaller");
  EXPECT_EQ(fs::status(Src("private.wav")).permissions(), private_);
}

TEST(PathIdentity, SameFileSeesThroughLinksAndDots) {
  qnbtest::TempDir dir;
  std::ofstream(dir / "a.wav") << "a";
  fs::create_directory(dir / "sub");
  fs::create_hard_link(dir / "a.wav", dir / "sub" / "hard.wav");
  fs::create_symlink(dir / "a.wav", dir / "soft.wav");
  fs::create_directory_symlink(dir.path(), dir / "up");
  const std::string a = (dir / "a.wav").string();
  EXPECT_TRUE(SameFile(a, (dir / "sub" / "hard.wav").string()));
  EXPECT_TRUE(SameFile(a, (dir / "soft.wav").string()));
  EXPECT_TRUE(SameFile(a, (dir / "sub" / ".." / "a.wav").string()));
  EXPECT_TRUE(SameFile(a, (dir / "up" / "a.wav").string()));
  // Files still to be written: by the canonical path their folder gives.
  EXPECT_TRUE(SameFile((dir / "new.mp3").string(), (dir / "up" / "new.mp3").string()));
  EXPECT_TRUE(SameFile((dir / "new.mp3").string(), (dir / "sub" / ".." / "new.mp3").string()));
  EXPECT_FALSE(SameFile((dir / "new.mp3").string(), (dir / "sub" / "new.mp3").string()));
  EXPECT_FALSE(SameFile(a, (dir / "new.mp3").string()));
}

// A result name near the file system's limit: the hidden file's longer
// name is shortened (never inside a character), and the result is written.
TEST(ResultFiles, TemporaryNameStaysWithinTheNameLimit) {
  qnbtest::TempDir dir;
  std::string stem;
  for (int i = 0; i < 123; ++i) stem += "\xc3\xa9";  // "é", two bytes each
  const std::string result = (dir / (stem + ".mp3")).string();
  ASSERT_EQ(fs::path(result).filename().string().size(), 250u);
  const TTempResult temp = CreateTempResult(result);
  ASSERT_FALSE(temp.Path.empty()) << temp.Error;
  const std::string name = fs::path(temp.Path).filename().string();
  EXPECT_LE(name.size(), MaxNameBytes(dir.path().string()));
  EXPECT_EQ(name[0], '.');
  EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
  EXPECT_NE(name.find(".qnbtmp"), std::string::npos);
  const std::string kept = name.substr(1, name.find(".qnbtmp") - 1);
  EXPECT_EQ(kept.size() % 2, 0u);  // whole characters only
  EXPECT_EQ(stem.rfind(kept, 0), 0u);
  std::ofstream(temp.Path) << "encoded";
  EXPECT_EQ(CommitTempResult(temp.Path, result), "");
  EXPECT_TRUE(fs::exists(result));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}
