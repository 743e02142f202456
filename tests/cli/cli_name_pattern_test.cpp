// quenbrel-cli --name-pattern, run as a subprocess with the real encoder on
// sources tagged by vorbiscomment: folders made from the tags, equal names
// numbered, and a pattern that leaves the destination refused.
#include <gtest/gtest.h>

#include "CliProgramFixture.h"
#include "IndependentTools.h"
#include "MediaFixtures.h"

namespace {

namespace fs = std::filesystem;
using qnbtest::CliProgram;
using qnbtest::Quoted;

class CliNamePattern : public CliProgram {
 protected:
  // Makes an Ogg copy carrying the given vorbiscomment -t arguments. Write permission is added so
  // the tags can be rewritten in place, stdin comes from /dev/null so the command never waits for
  // input, and stderr is folded into the output for the failure message.
  fs::path Tagged(const std::string& name, const std::string& comments) {
    const fs::path file = Copy(qnbtest::OggFile({44100, 2, 0.4, 96}), name);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    int status = 0;
    const std::string out = qnbtest::CommandOutput(
        "vorbiscomment -R -w " + comments + " " + Quoted(file.string()) + " </dev/null 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return file;
  }
};

TEST_F(CliNamePattern, ResultsGoToFoldersFromTags) {
  if (!qnbtest::HaveMediaTools() || !qnbtest::HavePrograms({"vorbiscomment"}))
    GTEST_SKIP() << "needs oggenc and vorbiscomment";
  const std::string tags = "-t ARTIST=Band -t 'ALBUM=Live: 1999' -t TITLE=Intro -t TRACKNUMBER=1";
  const fs::path a = Tagged("a.ogg", tags);
  const fs::path b = Tagged("b.ogg", tags);
  const fs::path out = dir / "out";

  // A pattern with "../" would place the result outside -o, so the run fails with status 2.
  const Result refused = Cli({"--name-pattern", "../{title}", "-o", out.string(), a.string()});
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("leads out of the destination folder"), std::string::npos)
      << refused.err;
  // The refusal comes before any work, so not even the destination folder is made.
  EXPECT_FALSE(fs::exists(out));

  // Both sources carry the same tags, so both map to the same name.
  const Result r = Cli({"--json", "--name-pattern", "{artist}/{album}/{track} - {title}", "-o",
                        out.string(), a.string(), b.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QJsonArray jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 2);
  // The colon in "Live: 1999" becomes an underscore in the folder name.
  const fs::path album = out / "Band" / "Live_ 1999";
  EXPECT_EQ(Str(jobs[0].toObject(), "result"), (album / "01 - Intro.mp3").string());
  // Track number 1 is padded to "01", and the second equal name gets " (2)" before the extension.
  EXPECT_EQ(Str(jobs[1].toObject(), "result"), (album / "01 - Intro (2).mp3").string());
  EXPECT_GT(fs::file_size(album / "01 - Intro.mp3"), 0u);
  EXPECT_GT(fs::file_size(album / "01 - Intro (2).mp3"), 0u);

  // A profile keeps the pattern; a run with it names the results alike.
  const fs::path profile = dir / "tags.acp";
  // Saving a profile needs no input files and exits with 0.
  ASSERT_EQ(Cli({"--name-pattern", "{album}/{title}", "--save-profile", profile.string()}).status,
            0);
  const fs::path again = dir / "again";
  const Result byProfile =
      Cli({"--json", "--profile", profile.string(), "-o", again.string(), a.string()});
  ASSERT_EQ(byProfile.status, 0) << byProfile.err;
  // Only the profile sets the pattern here, so {album}/{title} comes from the saved file.
  EXPECT_TRUE(fs::exists(again / "Live_ 1999" / "Intro.mp3"));
}

}  // namespace
