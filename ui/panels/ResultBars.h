// What the result display shows for the selected job, as numbers: the
// source and result sizes, the result bar's width against the source bar,
// whether the result is an estimate and where the "done" marker ends. A pure
// function of the engine's snapshot and the source bar's width in pixels.
#pragma once

#include <QColor>
#include <QString>

#include "engine/EngineSnapshot.h"

namespace qnb {

// Colours of the result size: normal, and larger than its source.
inline const QColor kResultSizeColor(0x00, 0x5B, 0xB7);
inline const QColor kResultTooLargeColor(0xFF, 0x00, 0x00);

// The room a result larger than its source may take beyond the source bar.
inline constexpr int kResultOverflow = 100;
inline constexpr int kMinResultBar = 3;

struct TResultBars {
  bool SourceVisible = false;
  QString SourceText;
  bool ResultVisible = false;
  QString ResultText;         // ends in "*" when estimated
  int ResultWidth = 0;        // pixels, from the source bar's left edge
  bool ResultLarger = false;  // larger than the source: red, bar capped
  bool Estimated = false;     // "*estimated" shown
  bool DoneVisible = false;
  int DoneWidth = 0;  // the existing result's size on the same scale
};

TResultBars ComputeResultBars(const TEngineSnapshot& s, int sourceBarWidth);

// The source bar's width in a display area this wide: the area less the
// room for a larger result (at most a third of the area).
int SourceBarWidthFor(int areaWidth);

}  // namespace qnb
