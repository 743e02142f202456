#include "ui/SourceReplacement.h"

#include "engine/JobResultPaths.h"
#include "engine/PathIdentity.h"

namespace qnb {

bool RunWritesOverSources(const std::vector<TFileItem>& jobs, int target,
                          const TBatchProcOptions& naming, std::uint8_t fileFormat) {
  const TJobResultPaths resultOf(jobs, naming, fileFormat);
  for (int i = 0; i < int(jobs.size()); ++i) {
    if (target >= 0 && i != target) continue;
    if (SameFile(resultOf(i), jobs[std::size_t(i)].SourceFile)) return true;
  }
  return false;
}

void TSourceReplacement::Confirmed(const TBatchProcOptions& naming, bool agreed) {
  if (agreed)
    agreedFor_ = naming;
  else
    agreedFor_.reset();
}

bool TSourceReplacement::MayStart(bool writesOverSources, const TBatchProcOptions& naming,
                                  const std::function<bool()>& ask, bool& replace) {
  replace = false;
  if (!writesOverSources) return true;
  if (agreedFor_ != naming) {
    if (!ask()) return false;
    agreedFor_ = naming;
  }
  replace = true;
  return true;
}

}  // namespace qnb
