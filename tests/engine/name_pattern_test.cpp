#include <gtest/gtest.h>

#include "engine/BatchProcOptions.h"
#include "engine/JobResultPaths.h"
#include "engine/NamePattern.h"

using namespace qnb;

namespace {

TSourceTags Album(const std::string& title, const std::string& track) {
  TSourceTags t;
  t.Artist = "Band";
  t.Album = "Record";
  t.Title = title;
  t.Track = track;
  return t;
}

}  // namespace

TEST(NamePattern, ExpandsFields) {
  TSourceTags full = Album("Song", "3/12");
  full.AlbumArtist = "Various";
  full.Disc = "2/2";
  full.Year = "2003-05-01";
  full.Genre = "Rock";
  const std::string title300(300, 'x');
  std::string e300;  // 300 bytes of two-byte characters
  for (int i = 0; i < 150; ++i) e300 += "\xC3\xA9";

  struct Case {
    std::string pattern;
    TSourceTags tags;
    std::string source, extension, expected;
  } cases[] = {
      {kDefaultNamePattern, full, "/m/a.flac", ".mp3", "Band/Record/03 - Song.mp3"},
      {"{albumartist}/{year} {album}/{disc}-{track} {title} [{genre}]", full, "/m/a.flac", ".ogg",
       "Various/2003 Record/2-03 Song [Rock].ogg"},
      {"{name}.{ext}", full, "/m/a.b.flac", ".mp3", "a.b.flac.mp3"},
      // Missing tags.
      {"{artist}/{album}/{track} - {title}",
       {},
       "/m/take 1.wav",
       ".mp3",
       "Unknown Artist/Unknown Album/00 - take 1.mp3"},
      {"{albumartist}|{disc}|{year}|{genre}",
       {},
       "/m/a.wav",
       "",
       "Unknown Artist_1_Unknown Year_Unknown Genre"},
      {"{albumartist}", Album("t", "1"), "/m/a.wav", "", "Band"},
      // Hostile characters: a tag's "/" is no folder; ".." stays inside.
      {kDefaultNamePattern, Album("a/b\\c:d*e?f\"g<h>i|j\x01k", "7"), "/m/a.wav", ".mp3",
       "Band/Record/07 - a_b_c_d_e_f_g_h_i_j_k.mp3"},
      {"{artist}/{title}", {"..", "", "", "..", "", "", "", ""}, "/m/a.wav", ".mp3", "_/_.mp3"},
      {"{artist}/{title}",
       {" .hidden. ", "", "", "x", "", "", "", ""},
       "/m/a.wav",
       "",
       "_hidden/x"},
      {"a//./{title}", Album("t", "1"), "/m/a.wav", ".mp3", "a/t.mp3"},
      // Unicode passes as it is.
      {"{artist}/{title}",
       {"Björk", "", "", "東京 ♫", "", "", "", ""},
       "/m/a.wav",
       ".opus",
       "Björk/東京 ♫.opus"},
      // 255 bytes at most per part, the extension kept, cut on a character.
      {"{title}", Album(title300, "1"), "/m/a.wav", ".mp3", std::string(251, 'x') + ".mp3"},
      {"{title}/x", Album(title300, "1"), "/m/a.wav", ".mp3", std::string(255, 'x') + "/x.mp3"},
      {"{title}", Album(e300, "1"), "/m/a.wav", ".mp3", e300.substr(0, 250) + ".mp3"},
      // Track numbers: two digits at least, text kept.
      {"{track}", Album("t", "12"), "/m/a.wav", "", "12"},
      {"{track}", Album("t", "123"), "/m/a.wav", "", "123"},
      {"{track}", Album("t", " 05/10"), "/m/a.wav", "", "05"},
      {"{track}", Album("t", "A1"), "/m/a.wav", "", "A1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamePatternError(c.pattern), "") << c.pattern;
    EXPECT_EQ(ExpandNamePattern(c.pattern, c.tags, c.source, c.extension), c.expected)
        << c.pattern << " / " << c.tags.Title;
  }
}

TEST(NamePattern, RefusesPatternsLeavingTheDestination) {
  struct Case {
    std::string pattern, error;
  } cases[] = {
      {"../{title}", "leads out of the destination folder: it must not contain '..' folders"},
      {"{artist}/../../x", "it must not contain '..' folders"},
      {"{artist}/ .. /x", "it must not contain '..' folders"},
      {"/tmp/{title}", "leads out of the destination folder: it must be a relative path"},
      {"~/{title}", "it must be a relative path"},
      {"", "The name pattern is empty"},
      {"{artist}/{titel}", "has an unknown field {titel}"},
      {"{artist", "has a '{' without '}'"},
  };
  for (const Case& c : cases)
    EXPECT_NE(NamePatternError(c.pattern).find(c.error), std::string::npos)
        << c.pattern << ": " << NamePatternError(c.pattern);
  EXPECT_EQ(NamePatternError("{artist}/..x/{title}..."), "");
}

TEST(NamePattern, TagsFromMetadataEntries) {
  const TSourceTags tags = TagsFromEntries({{"ARTIST", "A"},
                                            {"album_artist", "AA"},
                                            {"ALBUMARTIST", "other"},
                                            {"album", " B "},
                                            {"title", ""},
                                            {"TITLE", "T"},
                                            {"TRACKNUMBER", "4"},
                                            {"discnumber", "1/2"},
                                            {"date", "1999"},
                                            {"Genre", "Jazz"},
                                            {"comment", "ignored"},
                                            {"artist", "later"}});
  EXPECT_EQ(tags, (TSourceTags{"A", "AA", "B", "T", "4", "1/2", "1999", "Jazz"}));
}

TEST(NamePattern, BatchOptionsUseThePattern) {
  TBatchProcOptions o;
  o.NameFromTags = true;
  o.DestFolder = "/out";
  EXPECT_EQ(MakeResultName("/m/a.wav", ".mp3", o, Album("Song", "1")),
            "/out/Band/Record/01 - Song.mp3");
  o.DestFolder.clear();
  EXPECT_EQ(MakeResultName("/m/a.wav", ".mp3", o, Album("Song", "1")),
            "/m/Band/Record/01 - Song.mp3");
  EXPECT_EQ(ExampleResultName(o, "/m/a.wav", Album("Song", "1")), "Band/Record/01 - Song");
  EXPECT_EQ(ExampleResultName(o), "Unknown Artist/Unknown Album/00 - filename");
  EXPECT_FALSE(NamesWillNotDiffer(o));
  o.NamePattern = "{name}";
  EXPECT_TRUE(ResultOverwritesSource("/m/a.wav", o));
  o.NamePattern = "{artist}/{album}";
  EXPECT_TRUE(NamesWillNotDiffer(o));
  o.NamePattern = "../x";
  EXPECT_NE(NamingTextError(o), "");
  EXPECT_NE(ExampleResultName(o).find("leads out"), std::string::npos);
  o.NameFromTags = false;  // the rule of prefix and suffix stays as it was
  EXPECT_EQ(NamingTextError(o), "");
  EXPECT_EQ(MakeResultName("/m/a.wav", ".mp3", o, Album("Song", "1")), "/m/qnb_a.mp3");
}

TEST(NamePattern, SameNamesOfOneListAreNumbered) {
  std::vector<TFileItem> jobs(4);
  const char* sources[] = {"/m/1.wav", "/m/2.flac", "/m/bad.wav", "/m/3.ogg"};
  for (int i = 0; i < 4; ++i) {
    jobs[std::size_t(i)].SourceFile = sources[i];
    jobs[std::size_t(i)].Probed = i != 2;  // a job that cannot run takes no name
    jobs[std::size_t(i)].Tags = std::make_shared<const TSourceTags>(Album("Song", "1"));
  }
  TBatchProcOptions o;
  o.NameFromTags = true;
  o.DestFolder = "/out";
  EXPECT_EQ(JobResultPath(jobs, 0, o, 1), "/out/Band/Record/01 - Song.mp3");
  EXPECT_EQ(JobResultPath(jobs, 1, o, 1), "/out/Band/Record/01 - Song (2).mp3");
  EXPECT_EQ(JobResultPath(jobs, 3, o, 1), "/out/Band/Record/01 - Song (3).mp3");
  // The whole list at once gives the same paths.
  const std::vector<std::string> all = JobResultPaths(jobs, o, 1);
  ASSERT_EQ(all.size(), jobs.size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(all[std::size_t(i)], JobResultPath(jobs, i, o, 1)) << i;
  // "Original" keeps each source's extension: the names differ.
  EXPECT_EQ(JobResultPath(jobs, 1, o, 0), "/out/Band/Record/01 - Song.flac");
  // The prefix rule is untouched: numbers by place, mirrored sub-folders.
  o.NameFromTags = false;
  o.PrefixType = npNumber;
  jobs[1].SubFolder = "Disc 2/";
  EXPECT_EQ(JobResultPath(jobs, 1, o, 1), "/out/Disc 2/22.mp3");
  EXPECT_EQ(JobResultPaths(jobs, o, 1)[1], "/out/Disc 2/22.mp3");
}
