#include <gtest/gtest.h>

#include "engine/BatchProcOptions.h"
#include "engine/ComprParams.h"

using namespace qnb;

namespace {

TBatchProcOptions Numbered(std::uint8_t prefix, std::int32_t prefixNumber, std::uint8_t suffix,
                           std::int32_t suffixNumber, bool zeros, std::int32_t digits = 4) {
  TBatchProcOptions o;
  o.PrefixType = prefix;
  o.PrefixStartNumber = prefixNumber;
  o.SuffixType = suffix;
  o.SuffixStartNumber = suffixNumber;
  o.LeadingZeros = zeros;
  o.NumberDigits = digits;
  return o;
}

}  // namespace

TEST(Naming, MakeResultNameExamples) {
  TBatchProcOptions noPrefix;
  noPrefix.PrefixType = npNone;
  TBatchProcOptions dest;
  dest.DestFolder = "/data/out";
  TBatchProcOptions destSlash;
  destSlash.DestFolder = "/data/out/";
  TBatchProcOptions textSuffix;
  textSuffix.PrefixType = npNone;
  textSuffix.SuffixType = npText;
  textSuffix.SuffixText = "_small";
  TBatchProcOptions onlyAffixes;
  onlyAffixes.KeepSourceName = false;
  onlyAffixes.SuffixType = npText;
  onlyAffixes.SuffixText = "-x";

  struct Case {
    std::string source, extension;
    TBatchProcOptions options;
    std::string expected;
  } cases[] = {
      {"/music/song.wav", ".mp3", {}, "/music/qnb_song.mp3"},
      {"/music/song.wav", ".mp3", Numbered(npNumber, 7, npNone, 1, true), "/music/0007song.mp3"},
      {"/music/song.wav", ".mp3", Numbered(npNumber, 7, npNone, 1, false), "/music/7song.mp3"},
      {"/music/song.wav", ".mp3", Numbered(npNumber, 12345, npNone, 1, true),
       "/music/12345song.mp3"},
      {"/music/song.wav", ".ogg", Numbered(npNone, 1, npNumber, 42, true, 3), "/music/song042.ogg"},
      {"/music/song.wav", ".ogg", Numbered(npText, 1, npNumber, 3, false), "/music/qnb_song3.ogg"},
      {"/music/song.wav", ".mp3", dest, "/data/out/qnb_song.mp3"},
      {"/music/song.wav", ".mp3", destSlash, "/data/out/qnb_song.mp3"},
      {"/music/song.wav", ".aac", textSuffix, "/music/song_small.aac"},
      {"/music/song.wav", ".amr", onlyAffixes, "/music/qnb_-x.amr"},
      {"/music/archive.tar.gz", ".mp3", noPrefix, "/music/archive.tar.mp3"},
      {"/music/noext", ".mp3", noPrefix, "/music/noext.mp3"},
      {"/a.b/noext", ".mp3", noPrefix, "/a.b/noext.mp3"},
      {"song.wav", ".mp3", {}, "qnb_song.mp3"},
      {"/music/SONG.WAV", OutputExtension(ffOriginal, "/music/SONG.WAV"), noPrefix,
       "/music/SONG.WAV"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeResultName(c.source, c.extension, c.options), c.expected) << c.source;
}

TEST(Naming, RuleIsPure) {
  TBatchProcOptions o = Numbered(npNumber, 5, npNumber, 9, true);
  const TBatchProcOptions before = o;
  const std::string first = MakeResultName("/m/a.wav", ".mp3", o);
  EXPECT_EQ(MakeResultName("/m/a.wav", ".mp3", o), first);
  EXPECT_EQ(o, before);
}

TEST(Naming, OutputExtensionByFormat) {
  EXPECT_EQ(OutputExtension(ffOriginal, "/m/Song.WAV"), ".WAV");
  EXPECT_EQ(OutputExtension(ffOriginal, "/m.d/noext"), "");
  EXPECT_EQ(OutputExtension(ffMP3, "/m/a.wav"), ".mp3");
  EXPECT_EQ(OutputExtension(ffOGG, "/m/a.wav"), ".ogg");
  EXPECT_EQ(OutputExtension(ffAAC, "/m/a.wav"), ".aac");
  EXPECT_EQ(OutputExtension(ffWMA, "/m/a.wav"), ".wma");
  EXPECT_EQ(OutputExtension(ffAMR, "/m/a.wav"), ".amr");
}

TEST(Naming, ExampleName) {
  EXPECT_EQ(ExampleResultName({}), "qnb_filename");
  TBatchProcOptions dest;
  dest.DestFolder = "/elsewhere";
  EXPECT_EQ(ExampleResultName(dest), "qnb_filename");
}

TEST(Naming, WillNotDifferCheck) {
  TBatchProcOptions o;
  EXPECT_FALSE(NamesWillNotDiffer(o));  // the source name is kept
  o.KeepSourceName = false;
  EXPECT_TRUE(NamesWillNotDiffer(o));  // text prefix, no suffix
  o.SuffixType = npNumber;
  EXPECT_FALSE(NamesWillNotDiffer(o));
  o.SuffixType = npText;
  o.PrefixType = npNumber;
  EXPECT_FALSE(NamesWillNotDiffer(o));
}

TEST(Naming, OverwriteCheck) {
  TBatchProcOptions plain;
  plain.PrefixType = npNone;
  EXPECT_TRUE(ResultOverwritesSource("/music/song.wav", plain));
  EXPECT_FALSE(ResultOverwritesSource("/music/song.wav", {}));
  TBatchProcOptions elsewhere = plain;
  elsewhere.DestFolder = "/other";
  EXPECT_FALSE(ResultOverwritesSource("/music/song.wav", elsewhere));
  elsewhere.DestFolder = "/music";  // the same folder named explicitly
  EXPECT_TRUE(ResultOverwritesSource("/music/song.wav", elsewhere));
  EXPECT_FALSE(ResultOverwritesSource("/Music/song.wav", [] {
    TBatchProcOptions o;
    o.PrefixType = npNone;
    o.DestFolder = "/music";
    return o;
  }()));  // compared case-sensitively
}
