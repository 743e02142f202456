/*
 * Small helpers over a job: the file list's word for its state, its tags or one shared empty set,
 * and the result-to-source size ratio.
 */
#include "engine/FileItem.h"

namespace qnb {

const char* JobStateWord(std::uint8_t state) {
  switch (state) {
    case jsDone:
      return "Done";
    case jsError:
      return "Error";
    case jsOpen:
      return "Open";
    case jsCompressing:
      return "Compressing...";
    case jsQueued:
      return "Queued";
    default:
      return "";
  }
}

const TSourceTags& TagsOf(const TFileItem& job) {
  static const TSourceTags none;
  return job.Tags ? *job.Tags : none;
}

// Zero or negative sizes count as unknown and give -1; a 500-byte result of a 1000-byte source
// gives 50.
double SizeRatioPercent(std::int64_t resultSize, std::int64_t sourceSize) {
  if (resultSize <= 0 || sourceSize <= 0) return -1;
  return double(resultSize) * 100 / double(sourceSize);
}

}  // namespace qnb
