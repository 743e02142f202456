#include "ui/ExistingResultFiles.h"

#include "engine/ExistingResults.h"
#include "engine/JobResultPaths.h"
#include "engine/PathIdentity.h"
#include "ui/InfoCBox.h"

namespace qnb {

namespace {

// A done job with these settings and this result path is not converted again.
bool Current(const TFileItem& job, const std::string& result, const TComprParams& params) {
  if (job.State != jsDone || SettingsDiffer(params, job.UsedParams)) return false;
  if (job.SourceKept) return true;
  return (job.ResultNumbered ? UnnumberedPath(job.ResultFile) : job.ResultFile) == result;
}

}  // namespace

int ExistingResultCount(const std::vector<TFileItem>& jobs, int target,
                        const TBatchProcOptions& naming, const TComprParams& params) {
  int count = 0;
  const TJobResultPaths resultOf(jobs, naming, params.FileFormat);
  for (int i = 0; i < int(jobs.size()); ++i) {
    if (target >= 0 && i != target) continue;
    const TFileItem& job = jobs[std::size_t(i)];
    if (!job.Probed) continue;
    const std::string result = resultOf(i);
    if (Current(job, result, params)) continue;
    if (PathTaken(result) && !SameFile(result, job.SourceFile)) ++count;
  }
  return count;
}

std::optional<TRunOptions::TExisting> AskExistingResults(const TDesktopHooks& hooks,
                                                         QWidget* parent, QSettings* store,
                                                         int count) {
  const QString text =
      (count == 1 ? QStringLiteral("1 result file already exists.")
                  : QStringLiteral("%1 result files already exist.").arg(count)) +
      QStringLiteral(
          "\r\n\r\nReplace them, skip their files, or keep both (the new result gets a number, "
          "as in \"name (2).mp3\")?");
  switch (hooks.showInfoBox(parent, text, store, ibReplaceSkipKeep,
                            QStringLiteral("ExistingResults"))) {
    case irReplace:
    case irNotShown:
      return TRunOptions::erReplace;
    case irSkip:
      return TRunOptions::erSkip;
    case irKeepBoth:
      return TRunOptions::erKeepBoth;
    default:
      return std::nullopt;
  }
}

}  // namespace qnb
