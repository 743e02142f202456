// The look of the main toolbar and the window's tooltips, as the View
// commands set them: large or small buttons, tips on or off, flat or
// bordered buttons, highlighted pressed buttons, and the toolbar docked or
// floating. The commands change the program preferences they are given;
// the window stores those at exit. UI thread only.
#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace qnb {

struct TProgramPrefs;

class TViewOptions : public QObject {
  Q_OBJECT

 public:
  // Adds the four View commands to toolbarsMenu (after "&Main").
  TViewOptions(QMainWindow* window, QToolBar* toolbar, QMenu* toolbarsMenu, TProgramPrefs& prefs);

  QAction* ViewLargeButtonsAction;
  QAction* ViewShowTipsAction;
  QAction* ViewFlatBtnsAction;
  QAction* ViewHighlightAction;
  QAction* ToolbarDockedItem;  // the toolbar's context menu only

  // The toolbar's look and the check marks from the preferences.
  void Apply();
  // The toolbar's context menu: "&Main", "&Docked" and the View commands.
  // The caller owns it.
  QMenu* NewContextMenu(QWidget* parent);
  // Floats the toolbar beside the window, or docks it back where it was.
  void SetDocked(bool docked);
  bool Docked() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyLook();

  QMainWindow* window_;
  QToolBar* toolbar_;
  TProgramPrefs& prefs_;
};

}  // namespace qnb
