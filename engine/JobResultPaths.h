// Where the jobs of a list write their results: the naming rule applied to
// each job with its place in the list, its sub-folder and its tags. Pure;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "engine/FileItem.h"

namespace qnb {

// The result path of jobs[index] before files on disk are considered.
// With prefix and suffix: numbers count up by the job's place when
// numbersCountByJob, and a source found in a sub-folder goes to the same
// sub-folder under the destination. With names from tags: the pattern's
// path under the destination (or the source's folder), " (2)", " (3)"...
// after as many earlier probed jobs that would have the same path.
std::string JobResultPath(const std::vector<TFileItem>& jobs, int index,
                          const TBatchProcOptions& naming, std::uint8_t fileFormat,
                          bool numbersCountByJob = true);

}  // namespace qnb
