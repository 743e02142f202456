// The naming options of result files and the rule that turns a source path
// into a result path. Pure functions over plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/NamePattern.h"

namespace qnb {

// PrefixType and SuffixType values.
enum TNamePart : std::uint8_t {
  npNone = 0,
  npText = 1,
  npNumber = 2,
};

struct TBatchProcOptions {
  std::string DestFolder;      // empty: the source file's folder
  std::string DestFolderList;  // recent destination folders, CR LF separated, newest first
  std::string Profile;         // empty: the main window's current settings
  bool KeepSourceName = true;
  std::uint8_t PrefixType = npText;
  std::uint8_t SuffixType = npNone;
  std::string PrefixText = "qnb_";
  std::string SuffixText;
  std::int32_t PrefixStartNumber = 1;
  std::int32_t SuffixStartNumber = 1;
  bool LeadingZeros = false;
  std::int32_t NumberDigits = 4;
  std::uint8_t UIMode = 0;
  // Names from the source's tags by NamePattern in place of the rule above.
  bool NameFromTags = false;
  std::string NamePattern = kDefaultNamePattern;

  bool operator==(const TBatchProcOptions&) const = default;
};

// folder + [prefix] + [source name without extension] + [suffix] + extension.
// The folder is DestFolder, or the source's own folder when that is empty.
// With NameFromTags: folder + the pattern expanded with the tags.
std::string MakeResultName(const std::string& sourcePath, const std::string& extension,
                           const TBatchProcOptions& options, const TSourceTags& tags = {});

// The options for the job at this place in a list whose numbers count up:
// both start numbers raised by the place (held at the largest number).
TBatchProcOptions NamingForJob(const TBatchProcOptions& options, int place);

// Extension of the result for a format: the format row's (".mp3"...), or the
// source's own one (dot included, letter case kept) for Original.
std::string OutputExtension(std::uint8_t fileFormat, const std::string& sourcePath);

// The example name shown to the user: the name part of MakeResultName("filename");
// with NameFromTags the pattern's relative path for the sample source and
// its tags ("filename" without a sample), or why the pattern is refused.
std::string ExampleResultName(const TBatchProcOptions& options,
                              const std::string& sampleSource = std::string(),
                              const TSourceTags& sampleTags = {});

// True when every source would give the same result name.
bool NamesWillNotDiffer(const TBatchProcOptions& options);

// Why the texts cannot make a file name: a prefix or suffix with a "/" would
// put the result into another folder, or the name pattern is refused.
// Empty when they can.
std::string NamingTextError(const TBatchProcOptions& options);

// True when the result of the sample source, extensions aside, is the source itself.
bool ResultOverwritesSource(const std::string& samplePath, const TBatchProcOptions& options,
                            const TSourceTags& sampleTags = {});

}  // namespace qnb
