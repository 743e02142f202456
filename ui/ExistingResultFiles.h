// Files that a run's results would replace: counted before a window run so
// that the user chooses once whether they are replaced, skipped or kept
// beside numbered results. UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "engine/ComprParams.h"
#include "engine/EngineSnapshot.h"
#include "engine/RunOptions.h"
#include "ui/DesktopHooks.h"

class QSettings;
class QWidget;

namespace qnb {

// How many jobs of the run (target: one job's index, -1: every job) would
// write their result where a file other than their own source stands. Jobs
// whose result is current with these settings are not run and not counted.
int ExistingResultCount(const std::vector<TFileItem>& jobs, int target,
                        const TBatchProcOptions& naming, const TComprParams& params);

// "N result files already exist" with Replace, Skip and Keep Both; nothing
// when the user closed the box (the run does not start).
std::optional<TRunOptions::TExisting> AskExistingResults(const TDesktopHooks& hooks,
                                                         QWidget* parent, QSettings* store,
                                                         int count);

}  // namespace qnb
