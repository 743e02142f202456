/*
 * Checks the acp profile format from text to disk and back. ProfileText renders parameters as CRLF
 * lines, and WriteProfile puts that text at a path; the tests also check that no .qnbtmp file is
 * left beside the path. ReadProfile and ParseProfileText turn text back into a TProfileRead
 * holding Ok, Error, Missing, Params and NamePattern. Round trips compare whole TComprParams
 * values, while the parse tables pin down defaults, first-match key lookup, range messages, and
 * the rule that a refused profile leaves Params at its defaults. File-level cases cover absent,
 * non-regular, oversized and unwritable paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Fixtures.h"
#include "engine/ProfileFile.h"

namespace {

using qnb::ParseProfileText;
using qnb::TComprParams;

// Reads the file in binary mode so the CRLF endings are compared as written.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets the seven settings that are written as key lines. Other fields keep their defaults, such as
// AudioQuality, which the parse table shows reading back from -1.
TComprParams Params(std::uint8_t format, std::uint8_t codec, std::uint8_t channels,
                    std::int32_t sampling, std::int32_t bitrate, std::int32_t trimB,
                    std::int32_t trimE) {
  TComprParams p;
  p.FileFormat = format;
  p.AudioCodec = codec;
  p.AudioChannels = channels;
  p.AudioSampling = sampling;
  p.AudioBitrate = bitrate;
  p.TrimB = trimB;
  p.TrimE = trimE;
  return p;
}

// Takes the parameters by value and returns the changed copy, so it can wrap a Params call inline.
TComprParams Quality(TComprParams p, std::int32_t quality) {
  p.AudioQuality = quality;
  return p;
}

TEST(ProfileFile, WritesTheElevenLinesWithCrLf) {
  // There are eleven lines in all: two bracket headers, a blank line, the version and the seven
  // settings. AudioQuality is left at its default here and gets no line.
  const std::string text = qnb::ProfileText(Params(2, 0, 1, 22050, 64, 1500, 61500));
  EXPECT_EQ(text,
            "[ Audio Compression Profile ]\r\n[ Quenbrel ]\r\n\r\nVersion=2021\r\nFileFormat=2\r\n"
            "AudioCodec=0\r\nAudioChannels=1\r\nAudioSampling=22050\r\nAudioBitrate=64\r\n"
            "TrimB=1500\r\nTrimE=61500\r\n");
}

TEST(ProfileFile, NegativeSamplingIsWrittenAsZeroAndCounterIsNotStored) {
  // The -5 is only written as 0, while the naming counter set next must not appear in the text at
  // all.
  TComprParams p = Params(1, 0, 0, -5, 128, 0, 0);
  p.NamingCounter = 9;
  const std::string text = qnb::ProfileText(p);
  EXPECT_NE(text.find("AudioSampling=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Naming"), std::string::npos);
}

TEST(ProfileFile, RoundTripThroughAFile) {
  qnbtest::TempDir dir;
  // Extremes that must survive: codec 255, sampling 384000 and bit rate 1024. TrimB sits at the
  // largest 32-bit value with TrimE 0, which is accepted because an end of 0 is not checked
  // against the begin. Quality 0 is a real level, distinct from the default.
  const TComprParams cases[] = {
      Params(0, 0, 0, 0, 0, 0, 0),
      Params(1, 0, 2, 44100, 128, 0, 0),
      Params(3, 7, 1, 8000, 96, 1500, 61500),
      Params(5, 255, 1, 8000, 12, 0, 30000),
      Params(2, 0, 0, 384000, 1024, 2147483647, 0),
      Params(6, 0, 2, 48000, 32, 0, 0),
      Params(7, 0, 0, 0, 0, 0, 0),
      Params(8, 0, 1, 44100, 96, 250, 9000),
      Quality(Params(1, 0, 2, 44100, 128, 0, 0), 0),
      Quality(Params(2, 0, 0, 0, 160, 0, 0), 10),
  };
  for (const TComprParams& p : cases) {
    // Every case reuses one path, so each write after the first replaces the previous profile.
    const std::string path = (dir / "p.acp").string();
    ASSERT_EQ(qnb::WriteProfile(path, p), "");
    const qnb::TProfileRead read = qnb::ReadProfile(path);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Params, p);
  }
  // Nothing but the profile is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileFile, ReadingFillsDefaultsAndMatchesKeysRegardlessOfCase) {
  const struct {
    const char* text;
    TComprParams expected;
  } cases[] = {
      // Only FileFormat: AAC, everything else 0, the bit rate too.
      {"FileFormat=3\r\n", Params(3, 0, 0, 0, 0, 0, 0)},
      // No FileFormat: MP3.
      {"[ Audio Compression Profile ]\r\nAudioBitrate=96\r\n", Params(1, 0, 0, 0, 96, 0, 0)},
      {"fileformat=2\r\n", Params(2, 0, 0, 0, 0, 0, 0)},
      // Opus, FLAC and M4A, after the six of the list.
      {"FileFormat=6\r\n", Params(6, 0, 0, 0, 0, 0, 0)},
      {"FileFormat=7\r\nAudioSampling=96000\r\n", Params(7, 0, 0, 96000, 0, 0, 0)},
      {"FileFormat=8\r\nAudioBitrate=256\r\n", Params(8, 0, 0, 0, 256, 0, 0)},
      {"AUDIOCHANNELS=2\nAudioSampling=32000\n", Params(1, 0, 2, 32000, 0, 0, 0)},
      // An empty value takes the default; the first matching line counts.
      {"FileFormat=\r\nFileFormat=4\r\n", Params(1, 0, 0, 0, 0, 0, 0)},
      {"TrimB=100\r\ntrimb=200\r\nTrimE=900\r\n", Params(1, 0, 0, 0, 0, 100, 900)},
      // Lines without "=", the version and unknown keys play no part;
      // spaces around a value are allowed.
      {"[ Quenbrel ]\r\nVersion=abc\r\nColour=7\r\nAudioSampling=0\r\nAudioBitrate= 64 \r\n",
       Params(1, 0, 0, 0, 64, 0, 0)},
      // A space before the key makes it another key.
      {" FileFormat=2\r\nAudioBitrate=64\r\n", Params(1, 0, 0, 0, 64, 0, 0)},
      // The quality level; -1 (and its absence in older profiles) is the bit-rate mode.
      {"FileFormat=1\r\nAudioBitrate=128\r\nAudioQuality=7\r\n",
       Quality(Params(1, 0, 0, 0, 128, 0, 0), 7)},
      {"AudioQuality=-1\r\n", Params(1, 0, 0, 0, 0, 0, 0)},
  };
  // Parsing works on text alone, with no file, and accepts LF-only line ends, as the AUDIOCHANNELS
  // case shows.
  for (const auto& c : cases) {
    const qnb::TProfileRead read = ParseProfileText(c.text);
    ASSERT_TRUE(read.Ok) << c.text << ": " << read.Error;
    EXPECT_EQ(read.Params, c.expected) << c.text;
  }
}

TEST(ProfileFile, DamagedValuesAreRefusedWithTheReason) {
  // Each message quotes the original key=value text. FileFormat=257 fits neither the 0 to 8 range
  // nor the uint8 field, and it is refused rather than narrowed. Sampling from 1 to 999 gets its
  // own message because 0 remains allowed. A TrimE equal to TrimB is refused just like one before
  // it. Headers and Version alone count as no settings.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"FileFormat=mp3\r\n", "FileFormat=mp3 is not a whole number"},
      {"AudioBitrate=12.5\r\n", "AudioBitrate=12.5 is not a whole number"},
      {"TrimE=1e3\r\n", "TrimE=1e3 is not a whole number"},
      {"FileFormat=9\r\n", "FileFormat=9 is out of range (0 to 8)"},
      {"FileFormat=257\r\n", "FileFormat=257 is out of range (0 to 8)"},
      {"AudioChannels=3\r\n", "AudioChannels=3 is out of range (0 to 2)"},
      {"AudioCodec=256\r\n", "AudioCodec=256 is out of range (0 to 255)"},
      {"AudioBitrate=-1\r\n", "AudioBitrate=-1 is out of range (0 to 1024)"},
      // What the command line refuses, a profile may not hold either.
      {"AudioBitrate=1025\r\n", "AudioBitrate=1025 is out of range (0 to 1024)"},
      {"AudioSampling=-44100\r\n", "AudioSampling=-44100 is out of range (0 to 384000)"},
      {"AudioSampling=999\r\n", "AudioSampling=999 is out of range (0, or 1000 to 384000)"},
      {"AudioSampling=384001\r\n", "AudioSampling=384001 is out of range (0 to 384000)"},
      {"AudioQuality=11\r\n", "AudioQuality=11 is out of range (-1 to 10)"},
      {"TrimB=900\r\nTrimE=500\r\n", "TrimE=500 ends the cut before it begins (TrimB=900)"},
      {"TrimB=900\r\nTrimE=900\r\n", "TrimE=900 ends the cut before it begins (TrimB=900)"},
      {"", "the profile holds no settings"},
      {"[ Audio Compression Profile ]\r\n[ Quenbrel ]\r\nVersion=2021\r\n",
       "the profile holds no settings"},
      {"TrimB=2147483648\r\n", "TrimB=2147483648 is out of range (0 to 2147483647)"},
      {"TrimE=99999999999999999999\r\n", "TrimE=99999999999999999999 is not a whole number"},
  };
  for (const auto& c : cases) {
    const qnb::TProfileRead read = ParseProfileText(c.text);
    EXPECT_FALSE(read.Ok) << c.text;
    EXPECT_EQ(read.Error, c.error);
    // A refused profile returns default parameters, never a mix of what was read before the bad
    // line.
    EXPECT_EQ(read.Params, TComprParams{}) << c.text;
  }
}

TEST(ProfileFile, MissingUnreadableAndOversizedFiles) {
  qnbtest::TempDir dir;
  // An absent file is the one failure that sets Missing, which lets callers tell it apart from a
  // damaged or unreadable one.
  qnb::TProfileRead read = qnb::ReadProfile((dir / "none.acp").string());
  EXPECT_FALSE(read.Ok);
  EXPECT_TRUE(read.Missing);
  EXPECT_EQ(read.Error, "no such file");

  // A directory is refused before any reading.
  read = qnb::ReadProfile(dir.path().string());
  EXPECT_FALSE(read.Ok);
  EXPECT_FALSE(read.Missing);
  EXPECT_EQ(read.Error, "not a regular file");

  const auto big = dir / "big.acp";
  // The 70000 bytes exceed the size limit. The content does not matter, because the size is
  // refused before any parsing error could be reported.
  std::ofstream(big, std::ios::binary) << std::string(70000, '=');
  read = qnb::ReadProfile(big.string());
  EXPECT_FALSE(read.Ok);
  EXPECT_EQ(read.Error, "too large for a profile");
}

TEST(ProfileFile, FailedWriteReportsAndLeavesNothingBehind) {
  qnbtest::TempDir dir;
  // The missing parent folder is not created, so the write fails.
  EXPECT_NE(qnb::WriteProfile((dir / "no-folder" / "p.acp").string(), TComprParams{}), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "no-folder"));

  // A folder standing where the profile should go cannot be replaced.
  std::filesystem::create_directory(dir / "taken.acp");
  EXPECT_NE(qnb::WriteProfile((dir / "taken.acp").string(), TComprParams{}), "");
  // The directory is left in place, and no temporary file remains beside it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.acp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.acp.qnbtmp"));

  // Nor a device or a pipe: the profile would replace it instead of being written into it.
  const auto pipe = dir / "pipe.acp";
  // A named pipe must be refused with "not a regular file" rather than replaced by a regular file,
  // and no temporary file may remain.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(qnb::WriteProfile(pipe.string(), TComprParams{}), "not a regular file");
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_FALSE(std::filesystem::exists(dir / "pipe.acp.qnbtmp"));
}

TEST(ProfileFile, SavingReplacesAnExistingProfile) {
  qnbtest::TempDir dir;
  const auto path = dir / "keep.acp";
  ASSERT_EQ(qnb::WriteProfile(path.string(), Params(2, 0, 0, 0, 64, 0, 0)), "");
  const std::string before = ReadAll(path);
  ASSERT_EQ(qnb::WriteProfile(path.string(), Params(4, 0, 0, 0, 32, 0, 0)), "");
  // Comparing the whole text shows that the second write changed the bytes; the read then confirms
  // the file holds the second settings.
  EXPECT_NE(ReadAll(path), before);
  EXPECT_EQ(qnb::ReadProfile(path.string()).Params, Params(4, 0, 0, 0, 32, 0, 0));
}

}  // namespace

TEST(ProfileFile, NamePatternIsKeptBesideTheSettings) {
  const TComprParams p = Params(1, 0, 0, 0, 128, 0, 0);
  const std::string pattern = "{albumartist}/{album}/{disc}-{track} {title}";
  // The pattern is appended as a twelfth line after the standard text, so profiles without one
  // keep their exact old form.
  const std::string text = qnb::ProfileText(p, pattern);
  EXPECT_EQ(text, qnb::ProfileText(p) + "NamePattern=" + pattern + "\r\n");
  const qnb::TProfileRead read = ParseProfileText(text);
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.NamePattern, pattern);
  EXPECT_EQ(read.Params.AudioBitrate, 128);
  // A profile without one (all made before) loads as before and names nothing.
  const qnb::TProfileRead older = ParseProfileText(qnb::ProfileText(p));
  ASSERT_TRUE(older.Ok);
  EXPECT_FALSE(older.NamePattern.has_value());
  // A value of only a space reads as no pattern at all.
  EXPECT_FALSE(ParseProfileText(qnb::ProfileText(p) + "NamePattern= \r\n").NamePattern);
  // A pattern that leaves the destination makes the profile damaged.
  const qnb::TProfileRead leaving = ParseProfileText(qnb::ProfileText(p, "../{title}"));
  EXPECT_FALSE(leaving.Ok);
  EXPECT_NE(leaving.Error.find("NamePattern"), std::string::npos) << leaving.Error;
}
