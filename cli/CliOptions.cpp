#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>

#include "common/AsciiText.h"
#include "engine/ComprParams.h"
#include "engine/OutputFormats.h"
#include "engine/RunOptionKeys.h"

namespace qnb::cli {

namespace {

using THandler = std::function<std::string(TCliCommand&, const std::string&)>;

struct TOptionRow {
  const char* Long;
  char Short;  // 0: none
  bool TakesValue;
  THandler Apply;  // returns an error text, empty when fine
};

// Whole text as a decimal integer within [low, high].
std::optional<std::int32_t> ParseInt(const std::string& text, std::int32_t low, std::int32_t high) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

THandler IntOption(const char* what, std::int32_t low, std::int32_t high,
                   std::function<void(TCliCommand&, std::int32_t)> store) {
  return [=](TCliCommand& cmd, const std::string& value) -> std::string {
    const auto number = ParseInt(value, low, high);
    if (!number) {
      return "invalid " + std::string(what) + " '" + value + "' (a whole number from " +
             std::to_string(low) + " to " + std::to_string(high) + ")";
    }
    store(cmd, *number);
    return {};
  };
}

std::string ApplyFormat(TCliCommand& cmd, const std::string& value) {
  if (const TOutputFormat* row = FindOutputFormatByName(value)) {
    cmd.Settings.FileFormat = row->Index;
    return {};
  }
  return "invalid format '" + value + "' (" + OutputFormatNameList() + ")";
}

std::string ApplyChannels(TCliCommand& cmd, const std::string& value) {
  static const char* const names[] = {"original", "mono", "stereo"};
  for (std::uint8_t i = 0; i < std::size(names); ++i) {
    if (AsciiLower(value) == names[i]) {
      cmd.Settings.AudioChannels = i;
      return {};
    }
  }
  return "invalid channels '" + value + "' (original, mono or stereo)";
}

std::string ApplyRate(TCliCommand& cmd, const std::string& value) {
  if (AsciiLower(value) == "original") {
    cmd.Settings.AudioSampling = 0;
    return {};
  }
  const auto hz = ParseInt(value, kMinSamplingRate, kMaxSamplingRate);
  if (!hz)
    return "invalid rate '" + value + "' (original, or Hz from " +
           std::to_string(kMinSamplingRate) + " to " + std::to_string(kMaxSamplingRate) + ")";
  cmd.Settings.AudioSampling = *hz;
  return {};
}

std::string ApplyCut(TCliCommand& cmd, const std::string& value) {
  const std::string bad =
      "invalid cut '" + value + "' (BEGIN_MS:END_MS, END_MS 0 for the end or after BEGIN_MS)";
  const auto colon = value.find(':');
  if (colon == std::string::npos) return bad;
  const int max = std::numeric_limits<std::int32_t>::max();
  const auto begin = ParseInt(value.substr(0, colon), 0, max);
  const auto end = ParseInt(value.substr(colon + 1), 0, max);
  if (!begin || !end || (*end != 0 && *end <= *begin)) return bad;
  cmd.Settings.TrimB = *begin;
  cmd.Settings.TrimE = *end;
  return {};
}

// A decimal number in tenths within [low, high] tenths ("-16", "-14.5").
std::optional<std::int32_t> ParseTenths(const std::string& text, std::int32_t low,
                                        std::int32_t high) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  const auto tenths = std::int32_t(std::lround(value * 10));
  if (tenths < low || tenths > high) return std::nullopt;
  return tenths;
}

std::string Tenths(std::int32_t value) {
  const std::string sign = value < 0 ? "-" : "";
  const std::int32_t magnitude = value < 0 ? -value : value;
  return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

const char* const ExcludeEachOther =
    "--loudness and --replaygain exclude each other (change the audio or only tag it)";

std::string ApplyLoudness(TCliCommand& cmd, const std::string& value) {
  if (AsciiLower(value) == "off") {
    cmd.Settings.Loudness = lmOff;
    return {};
  }
  const auto lufs = ParseTenths(value, kMinLoudnessTarget, kMaxLoudnessTarget);
  if (!lufs)
    return "invalid loudness '" + value + "' (off, or LUFS from " + Tenths(kMinLoudnessTarget) +
           " to " + Tenths(kMaxLoudnessTarget) + ")";
  if (cmd.Settings.Loudness == lmReplayGain) return ExcludeEachOther;
  cmd.Settings.Loudness = lmTarget;
  cmd.Settings.LoudnessTarget = *lufs;
  return {};
}

std::string ApplyTruePeak(TCliCommand& cmd, const std::string& value) {
  const auto db = ParseTenths(value, kMinTruePeakCeiling, kMaxTruePeakCeiling);
  if (!db)
    return "invalid true peak '" + value + "' (dBTP from " + Tenths(kMinTruePeakCeiling) + " to " +
           Tenths(kMaxTruePeakCeiling) + ")";
  cmd.Settings.TruePeakCeiling = *db;
  return {};
}

std::string ApplyReplayGain(TCliCommand& cmd, const std::string& value) {
  const std::string word = AsciiLower(value);
  if (word != "track" && word != "album")
    return "invalid replaygain '" + value + "' (track or album)";
  if (cmd.Settings.Loudness == lmTarget) return ExcludeEachOther;
  cmd.Settings.Loudness = lmReplayGain;
  cmd.Settings.LoudnessAlbum = word == "album";
  return {};
}

THandler Text(std::function<void(TCliCommand&, const std::string&)> store) {
  return [=](TCliCommand& cmd, const std::string& value) -> std::string {
    store(cmd, value);
    return {};
  };
}

THandler Flag(std::function<void(TCliCommand&)> set) {
  return [=](TCliCommand& cmd, const std::string&) -> std::string {
    set(cmd);
    return {};
  };
}

// A run choice's flag: a bool's sets it, a number's takes its value.
TOptionRow RunChoiceRow(const TRunOptionKey& key) {
  return std::visit(
      [&](auto choice) -> TOptionRow {
        if constexpr (std::is_same_v<decltype(choice), bool TRunOptions::*>) {
          return {key.Flag, key.ShortFlag, false, Flag([=](auto& c) { c.Run.*choice = true; })};
        } else {
          return {key.Flag, key.ShortFlag, true,
                  IntOption(key.ValueWhat, key.Low, key.High,
                            [=](auto& c, int v) { c.Run.*choice = v; })};
        }
      },
      key.Member);
}

const std::vector<TOptionRow>& OptionTable() {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  static const std::vector<TOptionRow> table = [&] {
    std::vector<TOptionRow> rows = {
        {"format", 'f', true, ApplyFormat},
        {"bitrate", 'b', true,
         IntOption("bit rate", 0, kMaxAudioBitrate,
                   [](auto& c, int v) { c.Settings.AudioBitrate = v; })},
        {"quality", 'Q', true,
         IntOption("quality", 0, kMaxAudioQuality,
                   [](auto& c, int v) { c.Settings.AudioQuality = v; })},
        {"channels", 'c', true, ApplyChannels},
        {"rate", 'r', true, ApplyRate},
        {"cut", 0, true, ApplyCut},
        {"loudness", 0, true, ApplyLoudness},
        {"true-peak", 0, true, ApplyTruePeak},
        {"album", 0, false, Flag([](auto& c) { c.Settings.LoudnessAlbum = true; })},
        {"replaygain", 0, true, ApplyReplayGain},
        {"dest", 'o', true, Text([](auto& c, auto& v) { c.Naming.DestFolder = v; })},
        {"prefix", 0, true, Text([](auto& c, auto& v) {
           c.Naming.PrefixText = v;
           c.Naming.PrefixNumber.reset();
         })},
        {"prefix-number", 0, true,
         IntOption("prefix number", 0, kMax,
                   [](auto& c, int v) {
                     c.Naming.PrefixNumber = v;
                     c.Naming.PrefixText.reset();
                   })},
        {"suffix", 0, true, Text([](auto& c, auto& v) {
           c.Naming.SuffixText = v;
           c.Naming.SuffixNumber.reset();
         })},
        {"suffix-number", 0, true,
         IntOption("suffix number", 0, kMax,
                   [](auto& c, int v) {
                     c.Naming.SuffixNumber = v;
                     c.Naming.SuffixText.reset();
                   })},
        {"no-source-name", 0, false, Flag([](auto& c) { c.Naming.NoSourceName = true; })},
        {"digits", 0, true,
         IntOption("number of digits", 1, 10, [](auto& c, int v) { c.Naming.Digits = v; })},
        {"name-pattern", 0, true, Text([](auto& c, auto& v) { c.Naming.NamePattern = v; })},
        {"flat", 0, false, Flag([](auto& c) { c.Flat = true; })},
        {"profile", 0, true, Text([](auto& c, auto& v) {
           c.Profile = v;
           c.Settings = {};  // the profile replaces settings given before it
         })},
        {"save-profile", 0, true, Text([](auto& c, auto& v) { c.SaveProfile = v; })},
        {"probe", 0, false, Flag([](auto& c) { c.Probe = true; })},
        {"json", 0, false, Flag([](auto& c) { c.Json = true; })},
        {"quiet", 'q', false, Flag([](auto& c) { c.Quiet = true; })},
        {"log", 0, true, Text([](auto& c, auto& v) { c.LogFile = v; })},
        {"help", 'h', false, Flag([](auto& c) { c.Action = TCliAction::Help; })},
        {"version", 0, false, Flag([](auto& c) {
           if (c.Action != TCliAction::Help) c.Action = TCliAction::Version;
         })},
    };
    for (const TRunOptionKey& key : RunOptionKeys()) rows.push_back(RunChoiceRow(key));
    return rows;
  }();
  return table;
}

const TOptionRow* FindLong(const std::string& name) {
  for (const auto& row : OptionTable()) {
    if (name == row.Long) return &row;
  }
  return nullptr;
}

const TOptionRow* FindShort(char name) {
  for (const auto& row : OptionTable()) {
    if (row.Short != 0 && name == row.Short) return &row;
  }
  return nullptr;
}

// Splits one option argument into its row and an attached value, if any.
struct TOptionWord {
  const TOptionRow* Row = nullptr;
  std::optional<std::string> Attached;
  std::string Shown;  // as the user wrote the option's name
};

TOptionWord ReadOptionWord(const std::string& arg) {
  TOptionWord word;
  if (arg.rfind("--", 0) == 0) {
    const auto eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    word.Row = FindLong(name);
    word.Shown = "--" + name;
    if (eq != std::string::npos) word.Attached = arg.substr(eq + 1);
  } else {
    word.Row = FindShort(arg[1]);
    word.Shown = arg.substr(0, 2);
    if (arg.size() > 2) word.Attached = arg.substr(2);
  }
  return word;
}

// The help lines of the run choices listed in section, in the table's order:
// the flags, then the text from column 26 (on a line of its own after long
// flags).
std::string RunChoiceUsage(THelpSection section) {
  constexpr std::size_t kTextColumn = 26;
  std::string text;
  for (const TRunOptionKey& key : RunOptionKeys()) {
    if (key.Section != section) continue;
    std::string names = key.ShortFlag ? std::string("  -") + key.ShortFlag + ", --" : "      --";
    names += key.Flag;
    if (key.ValueName) names += std::string(" ") + key.ValueName;
    if (names.size() < kTextColumn)
      names.append(kTextColumn - names.size(), ' ');
    else
      names += "\n" + std::string(kTextColumn, ' ');
    text += names;
    for (const char c : std::string_view(key.Help)) {
      text += c;
      if (c == '\n') text.append(kTextColumn, ' ');
    }
    text += '\n';
  }
  return text;
}

}  // namespace

int DefaultJobCount() {
  return std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxParallelTasks);
}

TRunOptions DefaultRunOptions() {
  TRunOptions options;
  options.ParallelTasks = DefaultJobCount();
  return options;
}

TParseResult ParseCommandLine(const std::vector<std::string>& args) {
  TParseResult result;
  TCliCommand& cmd = result.Command;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      cmd.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    TOptionWord word = ReadOptionWord(arg);
    if (!word.Row) {
      result.Error = "unknown option '" + word.Shown + "'";
      return result;
    }
    std::string value;
    if (word.Row->TakesValue) {
      if (word.Attached) {
        value = *word.Attached;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        result.Error = "option '" + word.Shown + "' needs a value";
        return result;
      }
    } else if (word.Attached) {
      result.Error = "option '" + word.Shown + "' takes no value";
      return result;
    }
    result.Error = word.Row->Apply(cmd, value);
    if (!result.Error.empty()) return result;
  }
  if (cmd.Settings.AudioBitrate && cmd.Settings.AudioQuality) {
    result.Error = "--bitrate and --quality exclude each other (a bit rate or a quality level)";
    return result;
  }
  if (cmd.Action == TCliAction::Run && cmd.Files.empty() && cmd.SaveProfile.empty()) {
    result.Error = "no files given";
  }
  return result;
}

std::string UsageText() {
  const TOutputFormat* defaultFormat = FindOutputFormat(kDefaultFormat);
  return R"(Usage: quenbrel-cli [OPTIONS] FILE...
Makes audio files smaller by re-encoding them. Folders are searched for
accepted files, recursively.

Settings:
  -f, --format FORMAT     )" +
         OutputFormatNameList() + R"(
                          (default )" +
         defaultFormat->CommandLineName + R"(); flac is lossless: no bit rate
  -b, --bitrate KBPS      bit rate in kbit/s (default 112); 0 copies the audio
  -Q, --quality 0-10      variable bit rate by quality level instead (10 the
                          best and largest): MP3, OGG, AAC, M4A and Opus; the
                          other formats keep the bit rate
  -c, --channels CH       original, mono or stereo (default original)
  -r, --rate HZ           sampling rate in Hz, or original (default original)
      --cut BEGIN:END     keep BEGIN to END milliseconds; END 0 keeps to the end
      --loudness LUFS     measure each file and bring it to this integrated
                          loudness, -31 to -5 (-16 speech and podcasts, -14
                          music streams, -23 broadcast); off leaves it
      --true-peak DBTP    the true-peak ceiling of --loudness, -9 to 0 (default
                          -1); a limiter acts only where the gain would pass it
      --replaygain MODE   track or album: leave the audio as it is and tag
                          ReplayGain gains and peaks (MP3, OGG, Opus, FLAC)
      --album             with --loudness: the files of one folder share one
                          gain from their joint loudness
)" + RunChoiceUsage(THelpSection::Settings) +
         R"(      --profile FILE      load a profile (.acp); options after it override it
      --save-profile FILE write the settings as a profile

Result names (folder + prefix + source name + suffix + extension):
  -o, --dest DIR          write results there (default: beside each source)
      --prefix TEXT       text before the name (default "qnb_"; "" for none)
      --prefix-number N   a number counting up from N instead of a prefix text
      --suffix TEXT       text after the name
      --suffix-number N   a number counting up from N after the name
      --no-source-name    leave the source name out
      --digits N          pad the numbers with leading zeros to N digits
      --name-pattern PATTERN
                          name results from their tags instead, e.g.
                          "{artist}/{album}/{track} - {title}"; "/" makes
                          folders; fields: {artist} {albumartist} {album}
                          {title} {track} {disc} {year} {genre} {name} {ext}
)" + RunChoiceUsage(THelpSection::ResultNames) +
         R"(      --flat              write the results of files found in sub-folders
                          straight into --dest (default: into the same
                          sub-folders under it, made when missing)

Run:
)" + RunChoiceUsage(THelpSection::Run) +
         R"(      --probe             only show what the files contain
      --json              print the results as JSON on standard output
  -q, --quiet             no progress and no table
      --log FILE          append the conversion log to FILE (the error log
                          that a failed job's comment points to)
  -h, --help              show this help
      --version           show the version

Exit status: 0 all done, 1 a job failed, 2 bad command line, 130 stopped.
)";
}

}  // namespace qnb::cli
