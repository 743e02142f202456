// Whether the results of a run may replace their sources. A run in which a
// result would be written over its own source needs the user's Yes to the
// overwrite question, given in Batch Options or when the run starts; a Yes
// holds for the naming options it was given for. Results that replace their
// sources are written as with the command line's --replace-source: beside
// the source first, renamed over it only when complete. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/BatchProcOptions.h"
#include "engine/FileItem.h"

namespace qnb {

// True when a job of the run (target: one job's index, -1: every job) would
// get its own source's path as its result path, numbers counting by place.
bool RunWritesOverSources(const std::vector<TFileItem>& jobs, int target,
                          const TBatchProcOptions& naming, std::uint8_t fileFormat);

class TSourceReplacement {
 public:
  // Batch Options was confirmed with these options; agreed: the overwrite
  // question was answered Yes there (or is switched off).
  void Confirmed(const TBatchProcOptions& naming, bool agreed);

  // Before a run: whether it may start, asking when it would write over
  // sources without a Yes for these naming options. replace: results may
  // replace their sources.
  bool MayStart(bool writesOverSources, const TBatchProcOptions& naming,
                const std::function<bool()>& ask, bool& replace);

 private:
  std::optional<TBatchProcOptions> agreedFor_;
};

}  // namespace qnb
