/*
 * Works out each job's result path. With prefix and suffix, each job is named alone from its place
 * and sub-folder. With names from tags, the number depends on the earlier probed jobs that give
 * the same path: JobResultPath rescans the list before the job, and JobResultPaths counts paths in
 * a map during one pass. TJobResultPaths picks one of these by the naming mode.
 */
#include "engine/JobResultPaths.h"

#include <map>

#include "engine/ExistingResults.h"
#include "engine/SourceFolders.h"

namespace qnb {

namespace {

std::string TaggedPath(const TFileItem& job, const TBatchProcOptions& naming,
                       std::uint8_t fileFormat) {
  return MakeResultName(job.SourceFile, OutputExtension(fileFormat, job.SourceFile), naming,
                        TagsOf(job));
}

}  // namespace

std::string JobResultPath(const std::vector<TFileItem>& jobs, int index,
                          const TBatchProcOptions& naming, std::uint8_t fileFormat,
                          bool numbersCountByJob) {
  const TFileItem& job = jobs.at(std::size_t(index));
  if (!naming.NameFromTags) {
    TBatchProcOptions own = numbersCountByJob ? NamingForJob(naming, index) : naming;
    own.DestFolder = MirroredDestFolder(own.DestFolder, job.SubFolder);
    return MakeResultName(job.SourceFile, OutputExtension(fileFormat, job.SourceFile), own);
  }
  const std::string path = TaggedPath(job, naming, fileFormat);
  // Scans every earlier job, so each call costs as much as the job's place in the list; unprobed
  // jobs never raise the number.
  int same = 0;
  for (int i = 0; i < index; ++i) {
    const TFileItem& earlier = jobs[std::size_t(i)];
    if (earlier.Probed && TaggedPath(earlier, naming, fileFormat) == path) ++same;
  }
  return same == 0 ? path : NumberedPath(path, same + 1);
}

std::vector<std::string> JobResultPaths(const std::vector<TFileItem>& jobs,
                                        const TBatchProcOptions& naming, std::uint8_t fileFormat,
                                        bool numbersCountByJob) {
  std::vector<std::string> paths;
  paths.reserve(jobs.size());
  if (!naming.NameFromTags) {
    for (int i = 0; i < int(jobs.size()); ++i)
      paths.push_back(JobResultPath(jobs, i, naming, fileFormat, numbersCountByJob));
    return paths;
  }
  // Counts only earlier jobs: a job's own count is read before it is added, so the first job with
  // a path keeps it bare and the third gets NumberedPath(path, 3).
  std::map<std::string, int> earlier;  // probed jobs so far, by their unnumbered path
  for (const TFileItem& job : jobs) {
    std::string path = TaggedPath(job, naming, fileFormat);
    const auto found = earlier.find(path);
    const int same = found == earlier.end() ? 0 : found->second;
    // An unprobed job still gets a path but leaves later numbers unchanged, as in JobResultPath.
    if (job.Probed) ++earlier[path];
    paths.push_back(same == 0 ? std::move(path) : NumberedPath(path, same + 1));
  }
  return paths;
}

TJobResultPaths::TJobResultPaths(const std::vector<TFileItem>& jobs,
                                 const TBatchProcOptions& naming, std::uint8_t fileFormat)
    : jobs_(jobs), naming_(naming), fileFormat_(fileFormat) {
  // Jobs and naming are held by reference, so both must outlive this object; tag paths are made
  // here once because they depend on the whole list.
  if (naming.NameFromTags) tagged_ = JobResultPaths(jobs, naming, fileFormat);
}

std::string TJobResultPaths::operator()(int index) const {
  // at() throws for an index beyond the list as it was at construction.
  if (naming_.NameFromTags) return tagged_.at(std::size_t(index));
  return JobResultPath(jobs_, index, naming_, fileFormat_);
}

}  // namespace qnb
