// The files a run is about to write, checked before anything is written:
// a result may replace its own source only when that is allowed, never the
// source of another job, and no two results may be one file. Paths are
// compared by the file they lead to (engine/PathIdentity.h). Any thread.
#pragma once

#include <string>
#include <vector>

namespace qnb {

struct TPlannedWrite {
  int Job = -1;  // index in the job list
  std::string Source;
  std::string Result;
};

struct TWriteConflict {
  std::string Reason;     // empty when the plan is fine
  std::vector<int> Jobs;  // the jobs it concerns
};

// writes: the jobs the run will write. sources: the source of every job in
// the list (also those the run does not take), by job index.
TWriteConflict CheckWritePlan(const std::vector<TPlannedWrite>& writes,
                              const std::vector<std::string>& sources, bool replaceSource);

}  // namespace qnb
