/*
 * Tests how ExpandInputs turns command-line names (files and folders) into an ordered list of
 * absolute file names, plus a list of refused names with a reason for each. Each test builds a
 * tree of one-byte files in a TempDir and passes AcceptAudio as the filter that decides which
 * names are media. The cases cover folder walking and sorting, hidden entries, relative names,
 * duplicates, left-out destination folders and unreadable sub-folders.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"
#include "PermissionChecks.h"
#include "cli/CliInputs.h"
#include "common/AsciiText.h"

namespace {

// Accepts a name by the text after its last dot, upper-cased, so "a.MP3" passes, "notes.txt" gives
// ".TXT" and fails, and a name with no dot fails.
bool AcceptAudio(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = qnb::AsciiUpper(name.substr(dot));
  return ext == ".WAV" || ext == ".MP3";
}

TEST(CliInputs, FoldersAreWalkedSortedAndRefusalsListed) {
  qnbtest::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "music/sub");
  for (const char* name : {"music/b.wav", "music/a.MP3", "music/sub/c.wav", "music/notes.txt",
                           "single.wav", "readme.txt"}) {
    std::ofstream(dir / name) << "x";
  }
  const std::string root = dir.path().string();
  // The arguments mix a direct file, a folder, a refused type, a missing name and a repeat of a
  // file that the folder walk already found.
  const auto list =
      qnb::cli::ExpandInputs({root + "/single.wav", root + "/music", root + "/readme.txt",
                              root + "/missing.wav", root + "/music/b.wav"},
                             AcceptAudio);

  // Arguments keep their given order, while each folder's files come sorted by path: a.MP3, then
  // b.wav, then sub/c.wav.
  const std::vector<std::string> files = {root + "/single.wav", root + "/music/a.MP3",
                                          root + "/music/b.wav", root + "/music/sub/c.wav"};
  EXPECT_EQ(list.Files, files);
  // music/notes.txt is not among the refusals: a folder walk drops files the filter refuses
  // without a note, and only named arguments are reported.
  ASSERT_EQ(list.Skipped.size(), 3u);
  EXPECT_EQ(list.Skipped[0].Name, root + "/readme.txt");
  EXPECT_EQ(list.Skipped[0].Reason, "not an accepted file type");
  EXPECT_EQ(list.Skipped[1].Reason, "no such file or folder");
  // The repeated music/b.wav is refused even though the first copy came from the folder walk and
  // not from a direct name.
  EXPECT_EQ(list.Skipped[2].Reason, "given more than once");
}

// Hidden names inside folders are not the user's media; among them are the
// hidden temporaries that a killed run leaves. Named directly, a hidden file
// is taken.
TEST(CliInputs, HiddenFilesAndFoldersInFoldersArePassedOver) {
  qnbtest::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "music/.cache");
  for (const char* name : {"music/a.wav", "music/.hidden.wav", "music/.qnb_a.qnbtmp0123abcd.mp3",
                           "music/.cache/b.wav"}) {
    std::ofstream(dir / name) << "x";
  }
  const std::string root = dir.path().string();
  const auto list =
      qnb::cli::ExpandInputs({root + "/music", root + "/music/.hidden.wav"}, AcceptAudio);
  // The .cache folder is not entered, so b.wav inside it is missing, while .hidden.wav is kept
  // because it was named directly.
  const std::vector<std::string> files = {root + "/music/a.wav", root + "/music/.hidden.wav"};
  EXPECT_EQ(list.Files, files);
  EXPECT_TRUE(list.Skipped.empty());
}

TEST(CliInputs, RelativeNamesBecomeAbsolute) {
  qnbtest::TempDir dir;
  std::ofstream(dir / "x.wav") << "x";
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Both spellings resolve to the same absolute file, so the second one is refused as given more
  // than once.
  const auto list = qnb::cli::ExpandInputs({"x.wav", "./x.wav"}, AcceptAudio);
  // The working directory is restored before any ASSERT, which could return early and leave it
  // changed for later tests.
  std::filesystem::current_path(saved);
  ASSERT_EQ(list.Files.size(), 1u);
  EXPECT_EQ(list.Files[0], (dir / "x.wav").string());
  EXPECT_EQ(list.Skipped.size(), 1u);
}

// The folders left out (the destination) are matched by the folder they
// lead to, however named; one equal to the searched folder leaves nothing out.
TEST(CliInputs, LeftOutFoldersBelowAFolderArgumentAreNotSearched) {
  qnbtest::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "music/out/A");
  fs::create_directories(dir / "music/outside");
  for (const char* name :
       {"music/a.wav", "music/out/qnb_a.mp3", "music/out/A/qnb_b.mp3", "music/outside/c.wav"}) {
    std::ofstream(dir / name) << "x";
  }
  fs::create_directory_symlink(dir / "music/out", dir / "link");
  const std::string root = dir.path().string();
  const std::vector<std::string> kept = {root + "/music/a.wav", root + "/music/outside/c.wav"};
  // The same folder is left out under three spellings: plain, through a symlink with a trailing
  // slash, and with a "./" step.
  for (const std::string& leftOut : {root + "/music/out", root + "/link/", root + "/music/./out"}) {
    const auto list = qnb::cli::ExpandInputs({root + "/music"}, AcceptAudio, {leftOut});
    // music/outside survives, which shows the match is by whole folder and not by a name prefix of
    // "out".
    EXPECT_EQ(list.Files, kept) << leftOut;
    EXPECT_TRUE(list.Skipped.empty());
  }
  // Both qnb_a.mp3 and A/qnb_b.mp3 are found, because a left-out folder equal to the searched one
  // excludes nothing.
  EXPECT_EQ(qnb::cli::ExpandInputs({root + "/music/out"}, AcceptAudio, {root + "/music/out"})
                .Files.size(),
            2u);
}

TEST(CliInputs, UnreadableSubFoldersAreListedAsSkipped) {
  qnbtest::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "music/locked/deeper");
  for (const char* name : {"music/a.wav", "music/locked/b.wav", "music/locked/deeper/c.wav"})
    std::ofstream(dir / name) << "x";
  // With only owner_write set, the folder can be neither listed nor entered.
  fs::permissions(dir / "music/locked", fs::perms::owner_write);
  const std::string root = dir.path().string();
  qnb::cli::TInputList list;
  {
    const qnbtest::PermissionBitsApply bits;
    list = qnb::cli::ExpandInputs({root + "/music"}, AcceptAudio);
  }
  // Full rights come back before the assertions, so a failing ASSERT cannot return with the folder
  // still locked.
  fs::permissions(dir / "music/locked", fs::perms::owner_all);
  EXPECT_EQ(list.Files, std::vector<std::string>{root + "/music/a.wav"});
  // Only the locked folder itself is reported, and deeper/c.wav below it adds no separate refusal.
  ASSERT_EQ(list.Skipped.size(), 1u);
  EXPECT_EQ(list.Skipped[0].Name, root + "/music/locked");
  // The reason ends with the system's error text after the colon.
  EXPECT_EQ(list.Skipped[0].Reason, "cannot read the folder: Permission denied");
}

}  // namespace
