#include "engine/JobResultPaths.h"

#include "engine/ExistingResults.h"
#include "engine/SourceFolders.h"

namespace qnb {

namespace {

std::string TaggedPath(const TFileItem& job, const TBatchProcOptions& naming,
                       std::uint8_t fileFormat) {
  return MakeResultName(job.SourceFile, OutputExtension(fileFormat, job.SourceFile), naming,
                        job.Tags);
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
  int same = 0;
  for (int i = 0; i < index; ++i) {
    const TFileItem& earlier = jobs[std::size_t(i)];
    if (earlier.Probed && TaggedPath(earlier, naming, fileFormat) == path) ++same;
  }
  return same == 0 ? path : NumberedPath(path, same + 1);
}

}  // namespace qnb
