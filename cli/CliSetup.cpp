/*
 * Turns a parsed command into the engine's compression settings and naming options, and checks
 * before a run the result names those options would give. BuildSettings starts from the built-in
 * defaults, replaces them with a profile when one is named, then lays the command-line overrides
 * on top. BuildNaming maps the naming overrides onto default naming options. CheckNaming relies on
 * ResultNameFor to compute each source's result path the way the engine does, so its checks see
 * the names the run will write.
 */
#include "cli/CliSetup.h"

#include <filesystem>

#include "common/PathNames.h"
#include "engine/ProfileFile.h"
#include "engine/ResultFiles.h"
#include "engine/ResultRecord.h"
#include "engine/SourceFolders.h"
#include "engine/WritePlan.h"

namespace qnb::cli {

namespace {

TComprParams DefaultSettings() {
  // Only the format and bit rate are set; every other field keeps TComprParams' own defaults.
  TComprParams p;
  p.FileFormat = kDefaultFormat;
  p.AudioBitrate = kDefaultBitrate;
  return p;
}

void ApplyOverrides(TComprParams& p, const TSettingsOverrides& o) {
  if (o.FileFormat) p.FileFormat = *o.FileFormat;
  // Either one chooses its mode over the profile's.
  if (o.AudioBitrate) {
    p.AudioBitrate = *o.AudioBitrate;
    p.AudioQuality = kBitRateMode;
  }
  if (o.AudioQuality) p.AudioQuality = *o.AudioQuality;
  if (o.AudioChannels) p.AudioChannels = *o.AudioChannels;
  if (o.AudioSampling) p.AudioSampling = *o.AudioSampling;
  // An unset override keeps the profile's value, while a given one replaces it even when it is 0
  // (a TrimE of 0 means to the end).
  if (o.TrimB) p.TrimB = *o.TrimB;
  if (o.TrimE) p.TrimE = *o.TrimE;
  if (o.Loudness) p.Loudness = *o.Loudness;
  if (o.LoudnessTarget) p.LoudnessTarget = *o.LoudnessTarget;
  if (o.TruePeakCeiling) p.TruePeakCeiling = *o.TruePeakCeiling;
  if (o.LoudnessAlbum) p.LoudnessAlbum = *o.LoudnessAlbum;
}

}  // namespace

TSettingsResult BuildSettings(const TCliCommand& command) {
  TSettingsResult result;
  result.Settings = DefaultSettings();
  if (!command.Profile.empty()) {
    const TProfileRead read = ReadProfile(command.Profile);
    // On a failed read the result still holds the default settings, so callers must check Error
    // before using it.
    if (!read.Ok) {
      result.Error = "cannot load the profile '" + command.Profile + "': " + read.Error;
      return result;
    }
    result.Settings = read.Params;
    result.NamePattern = read.NamePattern;
  }
  ApplyOverrides(result.Settings, command.Settings);
  // The whole optional is copied only when set, so an absent command-line pattern keeps the
  // profile's.
  if (command.Naming.NamePattern) result.NamePattern = command.Naming.NamePattern;
  return result;
}

TBatchProcOptions BuildNaming(const TNamingOverrides& o) {
  TBatchProcOptions n;
  // An empty destination counts as not given, leaving the default of writing beside the source.
  if (o.DestFolder && !o.DestFolder->empty()) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(*o.DestFolder, ec);
    // absolute() with an error_code does not throw; on failure the path is used as given. Either
    // way "." and resolvable ".." parts are dropped.
    n.DestFolder = (ec ? std::filesystem::path(*o.DestFolder) : folder).lexically_normal().string();
  }
  if (o.PrefixText) {
    n.PrefixText = *o.PrefixText;
    // Text wins when both text and number are given; an empty text sets npNone and turns the
    // prefix off.
    n.PrefixType = o.PrefixText->empty() ? npNone : npText;
  } else if (o.PrefixNumber) {
    n.PrefixType = npNumber;
    n.PrefixStartNumber = *o.PrefixNumber;
  }
  if (o.SuffixText) {
    n.SuffixText = *o.SuffixText;
    n.SuffixType = o.SuffixText->empty() ? npNone : npText;
  } else if (o.SuffixNumber) {
    n.SuffixType = npNumber;
    n.SuffixStartNumber = *o.SuffixNumber;
  }
  // Always assigned, so without the flag the source name is kept.
  n.KeepSourceName = !o.NoSourceName;
  if (o.NamePattern) {
    n.NameFromTags = true;
    n.NamePattern = *o.NamePattern;
  }
  if (o.Digits) {
    // Giving Digits also turns LeadingZeros on.
    n.LeadingZeros = true;
    n.NumberDigits = *o.Digits;
  }
  return n;
}

std::string ResultNameFor(const std::string& source, int place, const TComprParams& settings,
                          const TBatchProcOptions& naming, const std::string& subFolder) {
  TBatchProcOptions options = NamingForJob(naming, place);
  options.DestFolder = MirroredDestFolder(options.DestFolder, subFolder);
  // The extension follows the chosen format and the source.
  return MakeResultName(source, OutputExtension(settings.FileFormat, source), options);
}

std::string CheckNaming(const TBatchProcOptions& naming, const TComprParams& settings,
                        const std::vector<std::string>& sources, bool replaceSource,
                        const std::vector<std::string>& subFolders, bool skipExisting) {
  // The checks on the naming options alone come first, and the first failure is returned.
  if (NamesWillNotDiffer(naming)) return "Resulting file names will not differ";
  if (std::string error = NamingTextError(naming); !error.empty()) return error;
  // Names from tags are known once the sources are probed; the engine checks them.
  if (naming.NameFromTags) return {};
  const std::string allow = " (--replace-source allows it)";
  std::vector<TPlannedWrite> writes;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& source = sources[i];
    // A subFolders list shorter than sources leaves the rest with no sub-folder.
    const std::string result = ResultNameFor(source, int(i), settings, naming,
                                             i < subFolders.size() ? subFolders[i] : std::string());
    // A result that ResultIsCurrent accepts for this source and settings fingerprint will not be
    // rewritten, so it is left out of every later check.
    if (skipExisting &&
        ResultIsCurrent(result, source, RecipeFingerprint(settings), ReadRecipeAttribute(result)))
      continue;
    // The name beside the source, another extension aside, counts as the
    // source too: the window asks about both alike.
    if (!replaceSource && path::RemoveExt(result) == path::RemoveExt(source))
      return "Source and resulting file names are identical for '" + source + "'" + allow;
    writes.push_back({int(i), source, result});
  }
  // The same checks by the files the paths lead to, as the engine makes them.
  std::string error = CheckWritePlan(writes, sources, replaceSource).Reason;
  // The rfind(..., 0) == 0 test is a prefix match, so only this message gets the --replace-source
  // hint appended, like the one above.
  if (error.rfind("Source and resulting file names are identical", 0) == 0) error += allow;
  return error;
}

}  // namespace qnb::cli
