#include "ui/panels/ResultBars.h"

#include <algorithm>
#include <cmath>

#include "common/CommLib.h"

namespace qnb {

namespace {

// Rounds half to even (the default rounding mode).
double RoundEven(double value) { return std::nearbyint(value); }

// part / whole of the bar, half to even, without overflowing int.
int ScaledWidth(std::int64_t part, std::int64_t whole, int barWidth) {
  const double w = RoundEven(double(part) / double(whole) * barWidth);
  return int(std::min(w, double(barWidth) + kResultOverflow + 1));
}

bool IsEstimated(const TEngineSnapshot& s) {
  const TFileItem& job = s.Selected;
  if (s.SelectedIndex < 0 || !job.Probed) return false;
  // SelectedCanCompress: probed and needing compression with the current settings.
  return job.State == jsOpen || job.State == jsCompressing ||
         ((job.State == jsDone || job.State == jsError) && s.SelectedCanCompress);
}

}  // namespace

TResultBars ComputeResultBars(const TEngineSnapshot& s, int sourceBarWidth) {
  TResultBars bars;
  bars.SourceText = FormatFileSize(s.SelectedSourceSize);
  bars.SourceVisible = s.SelectedSourceSize > 0;

  std::int64_t source = s.SelectedSourceSize;
  std::int64_t result = s.SelectedResultSize;
  bars.Estimated = IsEstimated(s);
  bool showDone = false;
  std::int64_t done = 0;
  if (bars.Estimated) {
    const TFileItem& job = s.Selected;
    source = job.SourceSize;
    // Done, failed or open: the forecast for the current settings; during a
    // run the running extrapolation once there is one.
    const bool forecast =
        job.State == jsDone || job.State == jsError || job.State == jsOpen || job.ResultSize == 0;
    result = forecast ? s.SelectedEstimate : job.ResultSize;
    showDone = job.State == jsDone;
    done = job.ResultSize;
  }

  bars.ResultText = FormatFileSize(result) + (bars.Estimated ? QStringLiteral("*") : QString());
  int width = sourceBarWidth;
  if (source > 0 && result > 0)
    width = std::max(ScaledWidth(result, source, sourceBarWidth), kMinResultBar);
  bars.ResultLarger = width > sourceBarWidth;
  bars.ResultWidth = std::min(width, sourceBarWidth + kResultOverflow);
  bars.ResultVisible = s.SelectedResultSize > 0 || bars.Estimated;

  // A done job whose result size is unknown (0) has nothing to mark.
  bars.DoneVisible = showDone && done > 0;
  if (bars.DoneVisible) {
    const int w = source > 0 ? ScaledWidth(done, source, sourceBarWidth) : sourceBarWidth;
    bars.DoneWidth = std::clamp(w, kMinResultBar, sourceBarWidth + kResultOverflow);
  }
  return bars;
}

int SourceBarWidthFor(int areaWidth) {
  const int room = std::min(kResultOverflow, areaWidth / 3);
  return std::max(0, areaWidth - room);
}

}  // namespace qnb
