#include "engine/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/AsciiText.h"
#include "engine/NamePattern.h"
#include "engine/OutputFormats.h"

namespace qnb {

namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::uintmax_t kMaxProfileBytes = 64 * 1024;

// One stored field: its key, default, accepted range and place in the
// record; reading and writing walk the same table, in the written order.
// Optional fields are written only when they differ from their default, so
// that older programs read the profile as before.
struct TProfileKey {
  const char* Key;
  std::int64_t Default;
  std::int64_t Low;
  std::int64_t High;
  std::variant<std::uint8_t TComprParams::*, std::int32_t TComprParams::*, bool TComprParams::*>
      Member;
  bool Optional = false;

  std::int64_t Get(const TComprParams& p) const {
    return std::visit([&](auto member) { return std::int64_t(p.*member); }, Member);
  }
  void Set(TComprParams& p, std::int64_t value) const {
    std::visit(
        [&](auto member) {
          using V = std::remove_reference_t<decltype(p.*member)>;
          p.*member = V(value);
        },
        Member);
  }
};

const std::vector<TProfileKey>& Keys() {
  static const std::vector<TProfileKey> keys = {
      {"FileFormat", ffMP3, 0, std::int64_t(OutputFormats().size()) - 1, &TComprParams::FileFormat},
      {"AudioCodec", 0, 0, 255, &TComprParams::AudioCodec},
      {"AudioChannels", chOriginal, chOriginal, chStereo, &TComprParams::AudioChannels},
      // 0 keeps the source's rate; 1 to 999 Hz is refused below.
      {"AudioSampling", 0, 0, kMaxSamplingRate, &TComprParams::AudioSampling},
      {"AudioBitrate", 0, 0, kMaxAudioBitrate, &TComprParams::AudioBitrate},
      // Absent from profiles of the bit-rate mode and from older ones.
      {"AudioQuality", kBitRateMode, kBitRateMode, kMaxAudioQuality, &TComprParams::AudioQuality,
       true},
      {"TrimB", 0, 0, kMaxInt32, &TComprParams::TrimB},
      {"TrimE", 0, 0, kMaxInt32, &TComprParams::TrimE},
      // Absent from profiles that leave the loudness alone and from older ones.
      {"Loudness", lmOff, lmOff, lmReplayGain, &TComprParams::Loudness, true},
      {"LoudnessTarget", -160, kMinLoudnessTarget, kMaxLoudnessTarget,
       &TComprParams::LoudnessTarget, true},
      {"TruePeakCeiling", -10, kMinTruePeakCeiling, kMaxTruePeakCeiling,
       &TComprParams::TruePeakCeiling, true},
      {"LoudnessAlbum", 0, 0, 1, &TComprParams::LoudnessAlbum, true},
  };
  return keys;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The text after the first "=" of the first line whose key matches; nullptr
// when no line does.
const std::string* FindValue(const std::vector<std::pair<std::string, std::string>>& entries,
                             const char* key) {
  for (const auto& [name, value] : entries)
    if (SameAsciiIgnoringCase(name, key)) return &value;
  return nullptr;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string ProfileText(const TComprParams& params, const std::optional<std::string>& namePattern) {
  const char* const eol = "\r\n";
  std::string text =
      std::string("[ Audio Compression Profile ]") + eol + "[ Quenbrel ]" + eol + eol;
  const auto line = [&](const char* key, std::int64_t value) {
    text += std::string(key) + "=" + std::to_string(value) + eol;
  };
  line("Version", 2021);
  for (const TProfileKey& key : Keys()) {
    const std::int64_t value = key.Get(params);
    // Held to the range, so that what is written reads back.
    if (!key.Optional || value != key.Default) line(key.Key, std::clamp(value, key.Low, key.High));
  }
  if (namePattern) text += "NamePattern=" + *namePattern + eol;
  return text;
}

// What the command line would refuse in values that lie in their ranges.
std::string CheckCombination(const TComprParams& p) {
  if (p.AudioSampling != 0 && p.AudioSampling < kMinSamplingRate)
    return "AudioSampling=" + std::to_string(p.AudioSampling) + " is out of range (0, or " +
           std::to_string(kMinSamplingRate) + " to " + std::to_string(kMaxSamplingRate) + ")";
  if (p.TrimE != 0 && p.TrimE <= p.TrimB)
    return "TrimE=" + std::to_string(p.TrimE) +
           " ends the cut before it begins (TrimB=" + std::to_string(p.TrimB) + ")";
  return {};
}

TProfileRead ParseProfileText(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& line : SplitLines(text)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  TProfileRead read;
  TComprParams params;
  bool anyKey = false;
  for (const TProfileKey& key : Keys()) {
    const std::string* found = FindValue(entries, key.Key);
    anyKey = anyKey || found;
    const std::string value = found ? Trimmed(*found) : std::string();
    std::int64_t number = key.Default;
    if (!value.empty()) {
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, number);
      if (ec != std::errc() || ptr != end) {
        read.Error = std::string(key.Key) + "=" + value + " is not a whole number";
        return read;
      }
      if (number < key.Low || number > key.High) {
        read.Error = std::string(key.Key) + "=" + value + " is out of range (" +
                     std::to_string(key.Low) + " to " + std::to_string(key.High) + ")";
        return read;
      }
    }
    key.Set(params, number);
  }
  // An empty file, or one without a single setting, is no profile.
  if (!anyKey) {
    read.Error = "the profile holds no settings";
    return read;
  }
  if (std::string error = CheckCombination(params); !error.empty()) {
    read.Error = std::move(error);
    return read;
  }
  if (const std::string* pattern = FindValue(entries, "NamePattern");
      pattern && !Trimmed(*pattern).empty()) {
    if (std::string error = NamePatternError(*pattern); !error.empty()) {
      read.Error = "NamePattern: " + error;
      return read;
    }
    read.NamePattern = *pattern;
  }
  read.Ok = true;
  read.Params = params;
  return read;
}

TProfileRead ReadProfile(const std::string& path) {
  namespace fs = std::filesystem;
  TProfileRead read;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    read.Missing = !fs::exists(path, ec);
    read.Error = read.Missing ? "no such file" : "not a regular file";
    return read;
  }
  // A profile is a few hundred bytes; anything much larger is not one.
  if (fs::file_size(path, ec) > kMaxProfileBytes) {
    read.Error = "too large for a profile";
    return read;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    read.Error = std::string("cannot open the file: ") + std::strerror(errno);
    return read;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    read.Error = "cannot read the file";
    return read;
  }
  return ParseProfileText(text);
}

std::string WriteProfile(const std::string& path, const TComprParams& params,
                         const std::optional<std::string>& namePattern) {
  namespace fs = std::filesystem;
  // The file is replaced by a rename: a device, a folder or a pipe at the
  // path would be replaced too instead of being written.
  std::error_code statusError;
  const fs::file_status target = fs::status(path, statusError);
  if (fs::exists(target) && !fs::is_regular_file(target)) return "not a regular file";
  // Written beside the target and renamed over it, so a failure leaves
  // neither a partial profile nor a damaged old one.
  const std::string temp = path + ".qnbtmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::string("cannot create the file: ") + std::strerror(errno);
    out << ProfileText(params, namePattern);
    out.close();
    if (!out) {
      const std::string reason = std::string("cannot write the file: ") + std::strerror(errno);
      std::error_code ignored;
      fs::remove(temp, ignored);
      return reason;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return "cannot replace the file: " + ec.message();
  }
  return {};
}

}  // namespace qnb
