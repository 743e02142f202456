/*
 * Builds what the end-of-run notification says from the engine's snapshot and the job list.
 * SummarizeRun counts the files that succeeded and the bytes saved, names only the failures that
 * are new in this run, and picks the deepest folder holding every result. FailedJobs gives the
 * same kind of source-file set that SummarizeRun takes as failedBefore, so calling it before a run
 * lets older errors be left out afterwards.
 */
#include "ui/desktop/RunSummary.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/CommLib.h"

namespace qnb {

namespace {

// Names beyond these are counted, not listed: a notification is a few lines.
constexpr int kNamedFailures = 5;

QString FileName(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName();
}

// The deepest folder holding every result, as results beside their sources
// may lie in several folders.
QString CommonFolder(const QStringList& folders) {
  // With no results there is no folder to open, so ResultFolder stays empty.
  if (folders.isEmpty()) return {};
  QString common = folders.front();
  for (const QString& folder : folders) {
    // Walks common up one parent at a time until it holds folder. For example, with "/a/b/c" and
    // "/a/b/d", "/a/b/c" fails for "/a/b/d" and becomes "/a/b", which "/a/b/d" starts with
    // followed by a slash. The slash stops "/a/bc" from matching "/a/b".
    while (!common.isEmpty() && folder != common && !folder.startsWith(common + QLatin1Char('/'))) {
      const QString parent = QFileInfo(common).path();
      // Once a path is its own parent, no parent is left, so the result becomes empty and the loop
      // ends.
      common = parent == common ? QString() : parent;
    }
  }
  return common;
}

QString FailureText(const QStringList& names) {
  // One name reads "Failed: x". Seven names read "7 failed: " followed by the first five and " and
  // 2 more".
  QString text = names.size() == 1 ? QStringLiteral("Failed: ")
                                   : QStringLiteral("%1 failed: ").arg(names.size());
  text += names.mid(0, kNamedFailures).join(QStringLiteral(", "));
  if (names.size() > kNamedFailures)
    text += QStringLiteral(" and %1 more").arg(names.size() - kNamedFailures);
  return text;
}

}  // namespace

std::set<std::string> FailedJobs(const std::vector<TFileItem>& jobs) {
  std::set<std::string> failed;
  for (const TFileItem& job : jobs)
    if (job.State == jsError) failed.insert(job.SourceFile);
  return failed;
}

TRunSummary SummarizeRun(const TEngineSnapshot& s, const std::vector<TFileItem>& jobs,
                         const std::set<std::string>& failedBefore) {
  TRunSummary summary;
  const int done = s.Progress.FilesSucceeded;
  // Results larger than their sources give 0 instead of a negative size.
  const std::int64_t saved =
      std::max<std::int64_t>(0, s.Progress.RunSourceBytes - s.Progress.RunResultBytes);
  summary.Title = QStringLiteral("%1 %2 compressed, saved %3")
                      .arg(done)
                      .arg(done == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                      .arg(FormatFileSize(saved));
  if (s.Stopped) summary.Title += QStringLiteral(" (stopped)");

  QStringList failed;
  QStringList folders;
  for (const TFileItem& job : jobs) {
    // A file that was already in error before the run is not named again.
    if (job.State == jsError && !failedBefore.count(job.SourceFile))
      failed << FileName(job.SourceFile);
    if (job.State == jsDone && !job.ResultFile.empty())
      folders << QFileInfo(QString::fromStdString(job.ResultFile)).absolutePath();
  }
  // Several results in one folder add that folder only once before the common folder is searched
  // for.
  folders.removeDuplicates();
  summary.ResultFolder = CommonFolder(folders);
  summary.Failed = !failed.isEmpty();
  if (summary.Failed) summary.Body = FailureText(failed);
  return summary;
}

}  // namespace qnb
