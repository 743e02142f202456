/*
 * Tests ParseCommandLine against whitespace-split command lines. Each good line must give an empty
 * Error and the fields checked by its lambda. Each bad line must give an error that starts with
 * the expected text and is a single line. A last test checks that UsageText names every option and
 * every output format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "cli/CliOptions.h"
#include "engine/OutputFormats.h"

namespace {

using qnb::cli::ParseCommandLine;
using qnb::cli::TCliAction;
using qnb::cli::TCliCommand;

// Splits on whitespace with no quoting, so values cannot contain spaces; the two-character word ''
// stands for an empty argument, as in --prefix ''.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w == "''" ? "" : w);
  return words;
}

TEST(CliOptions, GoodCommandLines) {
  const struct {
    const char* line;
    std::function<void(const TCliCommand&)> check;
  } cases[] = {
      {"a.wav",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Files, std::vector<std::string>{"a.wav"});
         EXPECT_EQ(c.Settings, qnb::cli::TSettingsOverrides{});
         // A batch uses the machine: one conversion per core.
         EXPECT_EQ(c.Run.ParallelTasks, int(std::max(1u, std::thread::hardware_concurrency())));
         EXPECT_FALSE(c.Json || c.Probe || c.Quiet || c.Run.ReplaceSource);
       }},
      {"-f OGG -b 64 -c mono -r 22050 --cut 1500:61500 x.mp3",
       [](const TCliCommand& c) {
         // Format names are matched regardless of case: "OGG" here, "ogg" and "FLAC" below.
         EXPECT_EQ(c.Settings.FileFormat, 2);
         EXPECT_EQ(c.Settings.AudioBitrate, 64);
         EXPECT_EQ(c.Settings.AudioChannels, 1);
         EXPECT_EQ(c.Settings.AudioSampling, 22050);
         EXPECT_EQ(c.Settings.TrimB, 1500);
         EXPECT_EQ(c.Settings.TrimE, 61500);
       }},
      {"--format=amr --bitrate=0 --channels=stereo --rate=original --cut=0:30000 x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Settings.FileFormat, 5);
         EXPECT_EQ(c.Settings.AudioBitrate, 0);
         EXPECT_EQ(c.Settings.AudioChannels, 2);
         // "original" for --rate gives 0, the same value an explicit --bitrate=0 gives for the bit
         // rate.
         EXPECT_EQ(c.Settings.AudioSampling, 0);
         EXPECT_EQ(c.Settings.TrimE, 30000);
       }},
      {"-f opus x", [](const TCliCommand& c) { EXPECT_EQ(c.Settings.FileFormat, 6); }},
      {"-Q 0 x", [](const TCliCommand& c) { EXPECT_EQ(c.Settings.AudioQuality, 0); }},
      {"--quality=10 -f ogg x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Settings.AudioQuality, 10);
         // A quality leaves the bit rate unset, in line with the rule that the two exclude each
         // other.
         EXPECT_FALSE(c.Settings.AudioBitrate);
       }},
      {"--format FLAC x", [](const TCliCommand& c) { EXPECT_EQ(c.Settings.FileFormat, 7); }},
      {"-fm4a x", [](const TCliCommand& c) { EXPECT_EQ(c.Settings.FileFormat, 8); }},
      {"--cut 2000:0 -foriginal -j2 x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Settings.TrimB, 2000);
         // An end of 0 is accepted after a non-zero start, unlike the rejected 5000:4000.
         EXPECT_EQ(c.Settings.TrimE, 0);
         EXPECT_EQ(c.Settings.FileFormat, 0);
         EXPECT_EQ(c.Run.ParallelTasks, 2);
       }},
      {"-b 64 --profile p.acp -c mono x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Profile, "p.acp");
         EXPECT_FALSE(c.Settings.AudioBitrate);  // the profile replaces what came before
         EXPECT_EQ(c.Settings.AudioChannels, 1);
       }},
      {"-o /out --prefix '' --suffix-number 7 --digits 3 --no-source-name --replace-source x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Naming.DestFolder, "/out");
         EXPECT_EQ(c.Naming.PrefixText, "");
         EXPECT_EQ(c.Naming.SuffixNumber, 7);
         // --suffix-number replaces any suffix text, so the two never hold values together.
         EXPECT_FALSE(c.Naming.SuffixText);
         EXPECT_EQ(c.Naming.Digits, 3);
         EXPECT_TRUE(c.Naming.NoSourceName);
         EXPECT_TRUE(c.Run.ReplaceSource);
       }},
      {"--name-pattern {artist}/{title} x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Naming.NamePattern, "{artist}/{title}");
         EXPECT_EQ(c.Files, (std::vector<std::string>{"x"}));
       }},
      {"--prefix-number 5 --prefix new x",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.Naming.PrefixText, "new");  // the last one wins
         EXPECT_FALSE(c.Naming.PrefixNumber);
       }},
      {"--probe --json -q a b -- -c",
       [](const TCliCommand& c) {
         EXPECT_TRUE(c.Probe && c.Json && c.Quiet);
         // After "--", "-c" is taken as a file and not as the channels option.
         EXPECT_EQ(c.Files, (std::vector<std::string>{"a", "b", "-c"}));
       }},
      {"--save-profile out.acp -f wma",
       [](const TCliCommand& c) {
         EXPECT_EQ(c.SaveProfile, "out.acp");
         // --save-profile alone is a complete command, so no files are required.
         EXPECT_TRUE(c.Files.empty());
       }},
      {"--help", [](const TCliCommand& c) { EXPECT_EQ(c.Action, TCliAction::Help); }},
      {"--version", [](const TCliCommand& c) { EXPECT_EQ(c.Action, TCliAction::Version); }},
      {"- x", [](const TCliCommand& c) { EXPECT_EQ(c.Files.size(), 2u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto result = ParseCommandLine(Words(c.line));
    // The check runs only after a clean parse, because ASSERT stops this case first.
    ASSERT_EQ(result.Error, "");
    c.check(result.Command);
  }
}

TEST(CliOptions, BadCommandLines) {
  const struct {
    const char* line;
    const char* errorStart;
  } cases[] = {
      {"", "no files given"},
      {"-q --json", "no files given"},
      {"--frobnicate x", "unknown option '--frobnicate'"},
      {"-z x", "unknown option '-z'"},
      {"-f alac x", "invalid format 'alac'"},
      {"-b fast x", "invalid bit rate 'fast'"},
      {"-b -5 x", "invalid bit rate '-5'"},
      {"-b 12x x", "invalid bit rate '12x'"},
      {"-Q 11 x", "invalid quality '11' (a whole number from 0 to 10)"},
      {"--quality -1 x", "invalid quality '-1'"},
      {"-b 128 -Q 5 x", "--bitrate and --quality exclude each other"},
      {"-b 99999999999 x", "invalid bit rate"},
      {"-c quad x", "invalid channels 'quad'"},
      {"-r 0 x", "invalid rate '0'"},
      {"-r fast x", "invalid rate"},
      {"--cut 5000 x", "invalid cut '5000'"},
      {"--cut 5000:4000 x", "invalid cut"},
      {"--cut a:b x", "invalid cut"},
      {"-j 0 x", "invalid number of jobs '0'"},
      {"--digits 0 x", "invalid number of digits"},
      {"x -b", "option '-b' needs a value"},
      {"--json=yes x", "option '--json' takes no value"},
  };
  for (const auto& c : cases) {
    const auto result = ParseCommandLine(Words(c.line));
    // rfind with position 0 tests whether the error starts with errorStart, so the expected texts
    // may be prefixes like "invalid cut".
    EXPECT_EQ(result.Error.rfind(c.errorStart, 0), 0u)
        << "'" << c.line << "' gave '" << result.Error << "'";
    // Every error must fit on one line.
    EXPECT_EQ(result.Error.find('\n'), std::string::npos);
  }
}

TEST(CliOptions, UsageNamesEveryOption) {
  const std::string usage = qnb::cli::UsageText();
  for (const char* name :
       {"--format",         "--bitrate", "--channels",      "--rate",           "--cut",
        "--dest",           "--prefix",  "--prefix-number", "--suffix",         "--suffix-number",
        "--no-source-name", "--digits",  "--name-pattern",  "--replace-source", "--profile",
        "--save-profile",   "--jobs",    "--probe",         "--json",           "--quiet",
        "--help",           "--version"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
  // Every format of the table, new rows too.
  EXPECT_NE(usage.find(qnb::OutputFormatNameList()), std::string::npos);
  // The list ends in this form, with the last name joined by "or".
  EXPECT_NE(usage.find("opus, flac or m4a"), std::string::npos);
}

}  // namespace
