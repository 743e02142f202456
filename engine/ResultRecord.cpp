#include "engine/ResultRecord.h"

#include <sys/xattr.h>

#include <cerrno>
#include <sstream>

#include "common/AsciiText.h"
#include "common/PathNames.h"
#include "engine/OutputFormats.h"

namespace qnb {

const char* const RecipeAttribute = "user.quenbrel.recipe";
const char* const RecipeTagKey = "quenbrel_recipe";

namespace {

std::string OrOriginal(std::int32_t value) {
  return value > 0 ? std::to_string(value) : std::string("original");
}

const char* ChannelWord(std::uint8_t channels) {
  return channels == chMono ? "mono" : channels == chStereo ? "stereo" : "original";
}

// The longest fingerprint read back; anything longer is no fingerprint.
constexpr std::size_t kMaxFingerprint = 256;

}  // namespace

std::string RecipeFingerprint(const TComprParams& p) {
  const TOutputFormat* row = FindOutputFormat(p.FileFormat);
  std::ostringstream text;
  text << "quenbrel/1 format="
       << (row ? std::string(row->CommandLineName) : std::to_string(int(p.FileFormat)))
       << " codec=" << int(p.AudioCodec) << " bitrate=" << p.AudioBitrate
       << " channels=" << ChannelWord(p.AudioChannels) << " rate=" << OrOriginal(p.AudioSampling)
       << " cut=" << p.TrimB << ":" << p.TrimE;
  // Only in quality mode, so that results of the bit-rate mode keep theirs.
  if (QualityMode(p)) text << " quality=" << p.AudioQuality;
  if (p.Loudness == lmTarget)
    text << " loudness=" << p.LoudnessTarget << ":" << p.TruePeakCeiling;
  else if (p.Loudness == lmReplayGain)
    text << " replaygain";
  if (p.Loudness != lmOff && p.LoudnessAlbum) text << " album";
  return text.str();
}

bool FolderKeepsAttributes(const std::string& folder) {
  std::string at = folder.empty() ? std::string(".") : folder;
  for (int depth = 0; depth < 64; ++depth) {
    if (::getxattr(at.c_str(), RecipeAttribute, nullptr, 0) >= 0) return true;
    const int error = errno;
    if (error == ENOTSUP) return false;
    if (error != ENOENT) return true;  // ENODATA: kept, none set; others: ask the file itself later
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const std::string above = path::FolderPart(at);
    if (above.empty() || above == at) return true;
    at = above;
  }
  return true;
}

bool WriteRecipeAttribute(const std::string& path, const std::string& fingerprint) {
  return ::setxattr(path.c_str(), RecipeAttribute, fingerprint.data(), fingerprint.size(), 0) == 0;
}

std::string ReadRecipeAttribute(const std::string& path) {
  char value[kMaxFingerprint];
  const ssize_t n = ::getxattr(path.c_str(), RecipeAttribute, value, sizeof value);
  return n > 0 ? std::string(value, std::size_t(n)) : std::string();
}

// Tag keys may come back in another letter case (Vorbis comments are upper case).
std::string RecipeTagIn(const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string key = AsciiUpper(RecipeTagKey);
  for (const auto& [name, value] : entries)
    if (AsciiUpper(name) == key && value.size() <= kMaxFingerprint) return value;
  return {};
}

}  // namespace qnb
