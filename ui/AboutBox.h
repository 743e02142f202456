// The about box: the program's name, version, maker and the libraries it
// uses. Also the start-up splash: frameless and without buttons, shown
// before the main window is made and closed by the window's first idle pass.
// UI thread only.
#pragma once

#include <QDialog>

namespace qnb {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  enum TMode { amDialog, amSplash };
  explicit TAboutBox(TMode mode, QWidget* parent = nullptr);
};

// Shows the about box modally.
void ShowAboutBox(QWidget* owner);

}  // namespace qnb
