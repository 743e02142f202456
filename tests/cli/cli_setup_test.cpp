/*
 * Tests the setup step between parsing and running. ParseCommandLine yields a TCliCommand;
 * BuildSettings turns it, together with any profile file, into TComprParams; BuildNaming turns its
 * naming part into TBatchProcOptions. MakeResultName, ResultNameFor and CheckNaming then name and
 * vet results from those. The helpers below build the expected values field by field, so every
 * field a case leaves out stays at its TComprParams default.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Fixtures.h"
#include "cli/CliOptions.h"
#include "cli/CliSetup.h"
#include "engine/ProfileFile.h"

namespace {

using namespace qnb;
using namespace qnb::cli;

// A parse error fails the case but does not stop it; the command is returned either way.
TCliCommand Parsed(const std::vector<std::string>& args) {
  const TParseResult r = ParseCommandLine(args);
  EXPECT_EQ(r.Error, "");
  return r.Command;
}

// Channels, rate and trims default to 0, so a case names only what it sets.
TComprParams Params(std::uint8_t format, std::int32_t kbps, std::uint8_t channels = 0,
                    std::int32_t rate = 0, std::int32_t trimB = 0, std::int32_t trimE = 0) {
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = kbps;
  p.AudioChannels = channels;
  p.AudioSampling = rate;
  p.TrimB = trimB;
  p.TrimE = trimE;
  return p;
}

TComprParams Quality(TComprParams p, std::int32_t quality) {
  p.AudioQuality = quality;
  return p;
}

TEST(CliSetup, SettingsFromDefaultsProfileAndOverrides) {
  qnbtest::TempDir dir;
  const std::string profile = (dir / "p.acp").string();
  // WriteProfile returns an empty string on success.
  ASSERT_EQ(WriteProfile(profile, Params(ffOGG, 64, chMono, 22050, 1000, 9000)), "");
  const std::string vbr = (dir / "vbr.acp").string();
  ASSERT_EQ(WriteProfile(vbr, Quality(Params(ffMP3, 128), 8)), "");
  const std::string aacOnly = (dir / "aac.acp").string();
  // A hand-written profile with one CRLF line, in the layout WriteProfile uses.
  std::ofstream(aacOnly) << "FileFormat=3\r\n";
  const struct {
    std::vector<std::string> args;
    TComprParams expected;
  } cases[] = {
      {{"x.wav"}, Params(ffMP3, 112)},
      {{"-f", "wma", "-b", "48", "-c", "stereo", "-r", "32000", "--cut", "5:0", "x"},
       Params(ffWMA, 48, chStereo, 32000, 5, 0)},
      {{"--profile", profile, "x"}, Params(ffOGG, 64, chMono, 22050, 1000, 9000)},
      {{"--profile", profile, "-b", "96", "-c", "original", "x"},
       Params(ffOGG, 96, chOriginal, 22050, 1000, 9000)},
      // Settings given before the profile are replaced by it.
      {{"-b", "200", "--profile", profile, "x"}, Params(ffOGG, 64, chMono, 22050, 1000, 9000)},
      // A profile with only a format: bit rate 0 (copies the stream) as the profile says.
      {{"--profile", aacOnly, "x"}, Params(ffAAC, 0)},
      // A quality level or a bit rate chooses its mode over the profile's.
      {{"--profile", profile, "-Q", "3", "x"},
       Quality(Params(ffOGG, 64, chMono, 22050, 1000, 9000), 3)},
      {{"--profile", vbr, "x"}, Quality(Params(ffMP3, 128), 8)},
      {{"--profile", vbr, "-b", "192", "x"}, Params(ffMP3, 192)},
  };
  for (const auto& c : cases) {
    const TSettingsResult r = BuildSettings(Parsed(c.args));
    // The first argument or two are printed to name the failing case.
    EXPECT_EQ(r.Error, "") << c.args[0];
    EXPECT_EQ(r.Settings, c.expected) << c.args[0] << " " << c.args[1];
  }
}

TEST(CliSetup, MissingOrDamagedProfileIsAnError) {
  qnbtest::TempDir dir;
  const std::string damaged = (dir / "bad.acp").string();
  std::ofstream(damaged) << "AudioBitrate=fast\r\n";
  // The error names the profile path and the reason, whether the number is bad or the file is
  // missing.
  EXPECT_EQ(BuildSettings(Parsed({"--profile", damaged, "x"})).Error,
            "cannot load the profile '" + damaged + "': AudioBitrate=fast is not a whole number");
  const std::string missing = (dir / "none.acp").string();
  EXPECT_EQ(BuildSettings(Parsed({"--profile", missing, "x"})).Error,
            "cannot load the profile '" + missing + "': no such file");
}

TEST(CliSetup, NamingFromOverrides) {
  const TBatchProcOptions defaults;
  // An empty naming part gives exactly the default options.
  EXPECT_EQ(BuildNaming({}), defaults);

  // An empty --prefix turns the prefix off (npNone). Text after --suffix makes it a text suffix.
  TBatchProcOptions n = BuildNaming(Parsed({"--prefix", "", "--suffix", "_small", "x"}).Naming);
  EXPECT_EQ(n.PrefixType, npNone);
  EXPECT_EQ(n.SuffixType, npText);
  EXPECT_EQ(n.SuffixText, "_small");

  // --digits turns on leading zeros as well as setting the width.
  n = BuildNaming(
      Parsed({"--prefix-number", "7", "--digits", "3", "--no-source-name", "x"}).Naming);
  EXPECT_EQ(n.PrefixType, npNumber);
  EXPECT_EQ(n.PrefixStartNumber, 7);
  EXPECT_TRUE(n.LeadingZeros);
  EXPECT_EQ(n.NumberDigits, 3);
  EXPECT_FALSE(n.KeepSourceName);

  // -o is normalised: "/tmp/a/../out/" becomes "/tmp/out/". The name gets the default prefix, the
  // stem and suffix number 12: qnb_a12.mp3.
  n = BuildNaming(Parsed({"--suffix-number", "12", "-o", "/tmp/a/../out/", "x"}).Naming);
  EXPECT_EQ(n.SuffixType, npNumber);
  EXPECT_EQ(n.SuffixStartNumber, 12);
  EXPECT_EQ(n.DestFolder, "/tmp/out/");
  EXPECT_EQ(MakeResultName("/m/a.wav", ".mp3", n), "/tmp/out/qnb_a12.mp3");

  // A relative -o is made absolute against the current directory.
  n = BuildNaming(Parsed({"-o", "rel", "x"}).Naming);
  EXPECT_EQ(n.DestFolder, (std::filesystem::current_path() / "rel").string());
}

TEST(CliSetup, ResultNamesCountUpByPlace) {
  const TBatchProcOptions n =
      BuildNaming(Parsed({"--prefix-number", "9", "--digits", "2", "-o", "/out", "x"}).Naming);
  // The index is added to the start number: 9 + 0 gives 09, and 9 + 1 gives 10. With ffOriginal
  // the source extension is kept, case included (.WAV).
  EXPECT_EQ(ResultNameFor("/m/a.wav", 0, Params(ffMP3, 112), n), "/out/09a.mp3");
  EXPECT_EQ(ResultNameFor("/m/b.WAV", 1, Params(ffOriginal, 0), n), "/out/10b.WAV");
}

// CheckNaming returns an empty string when the names are usable, otherwise one message. Without a
// source name, names only differ if a number varies, even for a single source. A result beside its
// source with the same name needs --replace-source or another folder. "-f original" keeps .mp3, so
// my.song.mp3 collides with itself. Two sources with one stem collide in one folder unless a
// suffix number separates them.
TEST(CliSetup, NameChecks) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> sources;
    std::string error;
  } cases[] = {
      {{"x"}, {"/m/a.wav", "/m/b.wav"}, ""},
      {{"--no-source-name", "x"}, {"/m/a.wav"}, "Resulting file names will not differ"},
      {{"--no-source-name", "--prefix", "", "--suffix", "s", "x"},
       {"/m/a.wav"},
       "Resulting file names will not differ"},
      {{"--no-source-name", "--suffix-number", "1", "x"}, {"/m/a.wav", "/m/b.wav"}, ""},
      // The result would stand where the source is, or beside it with the same name.
      {{"--prefix", "", "x"},
       {"/m/a.wav"},
       "Source and resulting file names are identical for '/m/a.wav' (--replace-source allows it)"},
      {{"--prefix", "", "-f", "original", "x"},
       {"/m/my.song.mp3"},
       "Source and resulting file names are identical for '/m/my.song.mp3' (--replace-source "
       "allows it)"},
      {{"--prefix", "", "--replace-source", "x"}, {"/m/a.wav"}, ""},
      {{"--prefix", "", "-o", "/out", "x"}, {"/m/a.wav"}, ""},
      // Two sources of the same name into one folder.
      {{"-o", "/out", "x"},
       {"/m/a.wav", "/n/a.flac"},
       "'/m/a.wav' and '/n/a.flac' would both be written to '/out/qnb_a.mp3'"},
      {{"-o", "/out", "--suffix-number", "1", "x"}, {"/m/a.wav", "/n/a.flac"}, ""},
  };
  for (const auto& c : cases) {
    const TCliCommand cmd = Parsed(c.args);
    // ReplaceSource comes from the run options, not the naming part, so it is passed on its own.
    EXPECT_EQ(CheckNaming(BuildNaming(cmd.Naming), BuildSettings(cmd).Settings, c.sources,
                          cmd.Run.ReplaceSource),
              c.error)
        << c.args[0];
  }
}

}  // namespace
