#include "engine/RunTexts.h"

#include <algorithm>

#include "common/CommLib.h"
#include "common/StrFormat.h"

namespace qnb {

namespace {

std::string Duration(int seconds) { return FormatDuration(seconds).toStdString(); }

std::string AllDoneText(const TEngineSnapshot& s) {
  std::string text = "Batch compressing:  ";
  text += s.StopPending ? "Stopped." : "Done.";
  text += Format("  Successfully processed: %d files.", s.Progress.FilesSucceeded);
  // As on the command line: every job in error counts, failed probes too.
  const int failed = std::max(s.Progress.FilesInRun - s.Progress.FilesSucceeded, s.JobsFailed);
  if (failed > 0 && !s.StopPending) text += Format(" Failed: %d files.", failed);
  return text;
}

TStatusLine ErrorLine() { return {"Error! See comments in the file list for details.", 0xFF0000}; }

}  // namespace

std::string RunningStatusText(const TEngineSnapshot& s) {
  std::string text =
      s.RunMode == TRunMode::All
          ? Format("%s %d of %d;  %d%% done.", "Batch compressing:.. file",
                   s.Progress.CurrentFileNumber, s.Progress.FilesInRun, s.Progress.OverallPercent)
          : "Compressing... " + std::to_string(s.Progress.FilePercent) + "% done.";
  if (s.Paused) text += " [PAUSED]";
  return text;
}

std::string RunTimeText(const TEngineSnapshot& s) {
  return Duration(s.Progress.ElapsedSec) + " elapsed;  " + Duration(s.Progress.EstimatedSec) +
         " estimated;  " + Duration(s.Progress.RemainingSec) + " time left";
}

std::string SavingsText(const TEngineSnapshot& s) {
  if (s.Progress.RunSourceBytes <= 0) return {};
  const std::int64_t saved = s.Progress.RunSourceBytes - s.Progress.RunResultBytes;
  const bool grew = saved < 0;
  const std::int64_t magnitude = grew ? -saved : saved;
  const double percent = double(magnitude) * 100 / double(s.Progress.RunSourceBytes);
  return Format(grew ? "Grew by %s from %s (%s %%)" : "Saved %s of %s (%s %%)",
                FormatFileSize(magnitude).trimmed().toStdString().c_str(),
                FormatFileSize(s.Progress.RunSourceBytes).trimmed().toStdString().c_str(),
                PercentNumber(percent).toStdString().c_str());
}

TStatusLine IdleStatusLine(const TEngineSnapshot& s) {
  if (s.JobCount == 0) return {"No open files", 0x808080};
  switch (s.RunState) {
    case jsDone:
      return {"Compressed; ready to compress again.", 0x005BB7};
    case jsError:
      return ErrorLine();
    case jsAllDone:
      // A run that converted nothing and failed is no success to report.
      if (s.Progress.FilesSucceeded == 0 && s.Progress.FilesInRun > 0 && !s.StopPending)
        return ErrorLine();
      return {AllDoneText(s), 0x008000};
    case jsAllStopped:
      return {"Batch processing stopped.", 0x000000};
    default:
      return {"Ready to compress.", 0x008000};
  }
}

}  // namespace qnb
