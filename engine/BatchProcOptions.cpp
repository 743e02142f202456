#include "engine/BatchProcOptions.h"

#include <algorithm>
#include <limits>

#include "common/PathNames.h"
#include "engine/OutputFormats.h"

namespace qnb {

namespace {

std::string NumberText(std::int32_t number, const TBatchProcOptions& options) {
  std::string n = std::to_string(number);
  if (options.LeadingZeros && options.NumberDigits > 0 &&
      n.size() < std::size_t(options.NumberDigits))
    n.insert(0, std::size_t(options.NumberDigits) - n.size(), '0');
  return n;
}

std::string NamePart(std::uint8_t type, const std::string& text, std::int32_t number,
                     const TBatchProcOptions& options) {
  if (type == npText) return text;
  if (type == npNumber) return NumberText(number, options);
  return {};
}

}  // namespace

std::string MakeResultName(const std::string& sourcePath, const std::string& extension,
                           const TBatchProcOptions& options, const TSourceTags& tags) {
  const std::string folder = options.DestFolder.empty()
                                 ? path::FolderPart(sourcePath)
                                 : path::AddTrailingSeparator(options.DestFolder);
  if (options.NameFromTags)
    return folder + ExpandNamePattern(options.NamePattern, tags, sourcePath, extension);
  std::string name = options.KeepSourceName ? path::NameWithoutExt(sourcePath) : std::string();
  name = NamePart(options.PrefixType, options.PrefixText, options.PrefixStartNumber, options) +
         name +
         NamePart(options.SuffixType, options.SuffixText, options.SuffixStartNumber, options);
  return folder + name + extension;
}

TBatchProcOptions NamingForJob(const TBatchProcOptions& options, int place) {
  const auto raised = [place](std::int32_t start) {
    const std::int64_t n = std::int64_t(start) + std::max(place, 0);
    return std::int32_t(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max()));
  };
  TBatchProcOptions job = options;
  job.PrefixStartNumber = raised(options.PrefixStartNumber);
  job.SuffixStartNumber = raised(options.SuffixStartNumber);
  return job;
}

std::string OutputExtension(std::uint8_t fileFormat, const std::string& sourcePath) {
  const TOutputFormat* row = FindOutputFormat(fileFormat);
  if (!row || !*row->Extension) return path::Extension(sourcePath);
  return row->Extension;
}

std::string ExampleResultName(const TBatchProcOptions& options, const std::string& sampleSource,
                              const TSourceTags& sampleTags) {
  if (!options.NameFromTags)
    return path::FileNamePart(MakeResultName("filename", std::string(), options));
  if (std::string error = NamePatternError(options.NamePattern); !error.empty()) return error;
  const std::string source = sampleSource.empty() ? std::string("filename") : sampleSource;
  return ExpandNamePattern(options.NamePattern, sampleTags, source, std::string());
}

bool NamesWillNotDiffer(const TBatchProcOptions& options) {
  if (options.NameFromTags) return PatternNamesAlike(options.NamePattern);
  return !options.KeepSourceName && options.PrefixType != npNumber &&
         options.SuffixType != npNumber;
}

std::string NamingTextError(const TBatchProcOptions& options) {
  if (options.NameFromTags) return NamePatternError(options.NamePattern);
  if (options.PrefixType == npText && options.PrefixText.find('/') != std::string::npos)
    return "The prefix '" + options.PrefixText + "' contains '/': results stay in their folder";
  if (options.SuffixType == npText && options.SuffixText.find('/') != std::string::npos)
    return "The suffix '" + options.SuffixText + "' contains '/': results stay in their folder";
  return {};
}

bool ResultOverwritesSource(const std::string& samplePath, const TBatchProcOptions& options,
                            const TSourceTags& sampleTags) {
  if (options.NameFromTags && !NamePatternError(options.NamePattern).empty()) return false;
  return path::RemoveExt(MakeResultName(samplePath, std::string(), options, sampleTags)) ==
         path::RemoveExt(samplePath);
}

}  // namespace qnb
