// The run's display under the file list: the status text in its colour, the
// progress bar and the "Time:" line; and the status bar's two panels: the
// hint of the command under the mouse (over the last run's savings, shown
// there between runs), and an indicator of a running or an idle engine. Redrawn from one snapshot.
// UI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "engine/EngineSnapshot.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace qnb {

class TStatusDisplay : public QWidget {
  Q_OBJECT

 public:
  // Adds the indicator to the status bar; the bar's own message area shows
  // the hints.
  TStatusDisplay(QStatusBar* statusBar, QWidget* parent = nullptr);

  void Refresh(const TEngineSnapshot& s);

  QString StatusText() const;
  QColor StatusColor() const;
  QString TimeText() const;
  bool ProgressShown() const;
  int ProgressValue() const;
  bool IndicatesRunning() const { return running_; }
  // "Saved X of Y (Z %)" of the last run; empty while running or before a run.
  QString SavingsText() const;

 private:
  void SetIndicator(bool running);

  QLabel* status_;
  QLabel* timeCaption_;
  QLabel* time_;
  QProgressBar* progress_;
  QLabel* indicator_;
  QLabel* savings_;
  bool running_ = false;
};

}  // namespace qnb
