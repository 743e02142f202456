// Command-line options of quenbrel-cli: parsing into plain values and the
// usage text. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/RunOptions.h"

namespace qnb::cli {

// Settings given on the command line. Each one overrides the profile (or the
// built-in default); one given before --profile is replaced by the profile.
struct TSettingsOverrides {
  std::optional<std::uint8_t> FileFormat;       // TFileFormat value
  std::optional<std::int32_t> AudioBitrate;     // kbit/s; 0 copies the audio stream
  std::optional<std::int32_t> AudioQuality;     // 0 to 10; excludes AudioBitrate
  std::optional<std::uint8_t> AudioChannels;    // TChannelChoice value
  std::optional<std::int32_t> AudioSampling;    // Hz; 0 keeps the source's
  std::optional<std::int32_t> TrimB;            // ms
  std::optional<std::int32_t> TrimE;            // ms; 0: to the end
  std::optional<std::uint8_t> Loudness;         // TLoudnessMode value
  std::optional<std::int32_t> LoudnessTarget;   // tenths of LUFS
  std::optional<std::int32_t> TruePeakCeiling;  // tenths of dBTP
  std::optional<bool> LoudnessAlbum;

  bool operator==(const TSettingsOverrides&) const = default;
};

// Naming options given on the command line; unset ones keep the defaults.
struct TNamingOverrides {
  std::optional<std::string> DestFolder;
  std::optional<std::string> PrefixText;  // empty: no prefix
  std::optional<std::int32_t> PrefixNumber;
  std::optional<std::string> SuffixText;  // empty: no suffix
  std::optional<std::int32_t> SuffixNumber;
  bool NoSourceName = false;
  std::optional<std::int32_t> Digits;      // leading zeros to this many digits
  std::optional<std::string> NamePattern;  // names from tags in place of the rule above

  bool operator==(const TNamingOverrides&) const = default;
};

enum class TCliAction { Run, Help, Version };

// Files worked on at once when --jobs is not given: one per processor core.
int DefaultJobCount();

// The run choices without flags: DefaultJobCount() files at once, nothing
// else chosen.
TRunOptions DefaultRunOptions();

struct TCliCommand {
  TCliAction Action = TCliAction::Run;
  TSettingsOverrides Settings;
  TNamingOverrides Naming;
  std::string Profile;      // loaded before the overrides apply
  std::string SaveProfile;  // the final settings are written there
  // The run choices, each set by its flag of RunOptionKeys(); files are
  // probed Run.ParallelTasks at once too.
  TRunOptions Run = DefaultRunOptions();
  bool Flat = false;  // results of sub-folders' files straight into --dest
  bool Probe = false;
  bool Json = false;
  bool Quiet = false;
  std::string LogFile;             // the media libraries' log is appended there
  std::vector<std::string> Files;  // files and folders, in the order given
};

struct TParseResult {
  TCliCommand Command;
  std::string Error;  // one line; empty when the command line is good
};

// Parses the arguments after the program name. Accepts "--name value",
// "--name=value", "-x value" and "-xVALUE"; "--" ends the options.
TParseResult ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

// Built-in defaults of the settings without a profile.
inline constexpr std::uint8_t kDefaultFormat = 1;  // MP3
inline constexpr std::int32_t kDefaultBitrate = 112;

}  // namespace qnb::cli
