// Turns the parsed command line into the engine's settings record and naming
// options, and checks the names a run would give. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "engine/BatchProcOptions.h"
#include "engine/ComprParams.h"

namespace qnb::cli {

struct TSettingsResult {
  TComprParams Settings;
  // Names from tags by this pattern: --name-pattern, else the profile's.
  std::optional<std::string> NamePattern;
  std::string Error;  // one line; empty when fine
};

// The built-in defaults (MP3, 112 kbit/s, original channels and rate, no
// cut), or the profile when one is given, with the overrides on top. A
// profile that is missing or damaged is an error.
TSettingsResult BuildSettings(const TCliCommand& command);

// The naming options: the defaults (prefix "qnb_", beside the source) with
// the overrides. A destination folder becomes an absolute path.
TBatchProcOptions BuildNaming(const TNamingOverrides& naming);

// The result path of the source at this place of the job list, as the
// engine will name it (numbers count up by place; a source found in a
// sub-folder goes to the same sub-folder under the destination).
std::string ResultNameFor(const std::string& source, int place, const TComprParams& settings,
                          const TBatchProcOptions& naming, const std::string& subFolder = {});

// Checks the names of a run before it starts: "Resulting file names will not
// differ", a prefix or suffix with a "/", a result named like its source or
// leading to it without replaceSource, a result that would replace another
// source, and two sources that would give one result (the last three by the
// files the paths lead to). Empty when fine. subFolders: one per source (or
// none); with skipExisting, sources whose result is current will not be
// written and are left out of the checks of results.
std::string CheckNaming(const TBatchProcOptions& naming, const TComprParams& settings,
                        const std::vector<std::string>& sources, bool replaceSource,
                        const std::vector<std::string>& subFolders = {}, bool skipExisting = false);

}  // namespace qnb::cli
