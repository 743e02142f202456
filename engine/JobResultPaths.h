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

// JobResultPath of every job, made in one pass over the list (which a
// long list of names from tags needs).
std::vector<std::string> JobResultPaths(const std::vector<TFileItem>& jobs,
                                        const TBatchProcOptions& naming, std::uint8_t fileFormat,
                                        bool numbersCountByJob = true);

// The result path of each job of the list in turn: names from tags made once
// for the whole list, the others one at a time.
class TJobResultPaths {
 public:
  TJobResultPaths(const std::vector<TFileItem>& jobs, const TBatchProcOptions& naming,
                  std::uint8_t fileFormat);
  std::string operator()(int index) const;

 private:
  const std::vector<TFileItem>& jobs_;
  const TBatchProcOptions& naming_;
  std::uint8_t fileFormat_;
  std::vector<std::string> tagged_;
};

}  // namespace qnb
