// The path rules on UTF-8 text that the naming rule and CommLib use.
#include <gtest/gtest.h>

#include <string>

#include "common/AsciiText.h"
#include "common/PathNames.h"

using namespace qnb;

TEST(PathNames, Parts) {
  struct Case {
    std::string path, folder, name, base, ext, noExt;
  } cases[] = {
      {"/a/b.c/d.txt", "/a/b.c/", "d.txt", "d", ".txt", "/a/b.c/d"},
      {"/a/b.c/d", "/a/b.c/", "d", "d", "", "/a/b.c/d"},
      {"/x/.profile", "/x/", ".profile", "", ".profile", "/x/"},
      {"/x/name.", "/x/", "name.", "name", ".", "/x/name."},
      {"plain", "", "plain", "plain", "", "plain"},
      {"a.tar.gz", "", "a.tar.gz", "a.tar", ".gz", "a.tar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(path::FileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(path::NameWithoutExt(c.path), c.base) << c.path;
    EXPECT_EQ(path::Extension(c.path), c.ext) << c.path;
    EXPECT_EQ(path::RemoveExt(c.path), c.noExt) << c.path;
  }
  EXPECT_EQ(path::AddTrailingSeparator(""), "");
  EXPECT_EQ(path::AddTrailingSeparator("/o"), "/o/");
  EXPECT_EQ(path::AddTrailingSeparator("/o/"), "/o/");
}

TEST(AsciiText, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(AsciiLower("MP3 Float-ÄÖ.WAV"), "mp3 float-ÄÖ.wav");
  EXPECT_EQ(AsciiUpper("libvorbis é"), "LIBVORBIS é");
  EXPECT_TRUE(SameAsciiIgnoringCase("FileFormat", "fileformat"));
  EXPECT_FALSE(SameAsciiIgnoringCase("FileFormat", "FileFormats"));
  EXPECT_FALSE(SameAsciiIgnoringCase("\xC4", "\xE4"));  // Latin-1 letters are not ASCII
}
