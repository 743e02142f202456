// What the desktop notification at the end of a run says: how many files
// were compressed, what was saved, which files failed, and the folder the
// results went to.
#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileItem.h"

namespace qnb {

struct TRunSummary {
  QString Title;         // "3 files compressed, saved 854 Kb"
  QString Body;          // the failed files by name, or empty
  QString ResultFolder;  // where the results are; empty when there are none
  bool Failed = false;
};

// failedBefore: the source files that were in error when the run started,
// so that only this run's failures are named.
TRunSummary SummarizeRun(const TEngineSnapshot& s, const std::vector<TFileItem>& jobs,
                         const std::set<std::string>& failedBefore);

// The source files of the jobs in error.
std::set<std::string> FailedJobs(const std::vector<TFileItem>& jobs);

}  // namespace qnb
