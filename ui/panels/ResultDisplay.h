// The " File Size " group: a source bar and, from the same left edge, a
// result bar whose length compares the result's size (real or estimated)
// with the source's; a "done" marker for the size of an existing result
// that the current settings would change, "*estimated", and dotted guides
// at a quarter, half and three quarters of the source bar. The bars follow
// the group's width. UI thread only.
#pragma once

#include <QGroupBox>

#include "engine/EngineSnapshot.h"
#include "ui/panels/ResultBars.h"

class QLabel;

namespace qnb {

class TResultBarsView;

class TResultDisplay : public QGroupBox {
  Q_OBJECT

 public:
  explicit TResultDisplay(QWidget* parent = nullptr);

  // Shows the selected job's sizes from the snapshot (its job rows are not
  // needed); kept for redrawing at another width.
  void Refresh(const TEngineSnapshot& s);

  // What is shown now, and the source bar's width it was computed for.
  const TResultBars& Bars() const;
  int SourceBarWidth() const;

 private:
  TResultBarsView* view_ = nullptr;
  QLabel* estimated_ = nullptr;
};

}  // namespace qnb
