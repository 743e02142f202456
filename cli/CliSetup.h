// Turns the parsed command line into the engine's settings record and naming
// options, and checks the names a run would give. Any thread.
#pragma once

#include <string>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "cli/CliOptions.h"
#include "engine/ComprParams.h"

namespace qnb::cli {

struct TSettingsResult {
  TComprParams Settings;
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
// engine will name it (numbers count up by place).
std::string ResultNameFor(const std::string& source, int place, const TComprParams& settings,
                          const TBatchProcOptions& naming);

// Checks the names of a run before it starts: "Resulting file names will not
// differ", a result named like its source without replaceSource, and two
// sources that would give the same result. Empty when fine.
std::string CheckNaming(const TBatchProcOptions& naming, const TComprParams& settings,
                        const std::vector<std::string>& sources, bool replaceSource);

}  // namespace qnb::cli
