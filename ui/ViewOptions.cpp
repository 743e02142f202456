#include "ui/ViewOptions.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

#include "ui/settings/ProgramPrefs.h"

namespace qnb {

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;

// The toolbar buttons' look: a border always, or only under the mouse;
// pressed and checked buttons in the selection colour.
const char* const kBorderedSheet =
    "QToolButton { border: 1px solid palette(mid); border-radius: 3px; padding: 1px;"
    " margin: 0px; background-color: palette(button); }";
const char* const kFlatSheet =
    "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 1px;"
    " margin: 0px; }"
    "QToolButton:hover { border-color: palette(mid); }";
const char* const kMenuButtonSheet =
    "QToolButton[popupMode=\"1\"] { padding-right: 13px; }"
    "QToolButton::menu-button { border: none; width: 12px; }";
const char* const kHighlightSheet =
    "QToolButton:checked, QToolButton:pressed {"
    " background-color: palette(highlight); color: palette(highlighted-text); }";

QAction* Toggle(QObject* owner, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromLatin1(caption), owner);
  action->setCheckable(true);
  action->setStatusTip(QString::fromLatin1(hint));
  return action;
}

}  // namespace

TViewOptions::TViewOptions(QMainWindow* window, QToolBar* toolbar, QMenu* toolbarsMenu,
                           TProgramPrefs& prefs)
    : QObject(window), window_(window), toolbar_(toolbar), prefs_(prefs) {
  ViewLargeButtonsAction = Toggle(window, "&Large Buttons", "Large or small toolbar buttons");
  ViewShowTipsAction = Toggle(window, "Show &Tips", "Show tooltips over the controls");
  ViewFlatBtnsAction = Toggle(window, "&Flat Buttons", "Toolbar buttons without a border");
  ViewHighlightAction =
      Toggle(window, "H&ighlight Pressed Buttons", "Show pressed toolbar buttons highlighted");
  ToolbarDockedItem = Toggle(window, "&Docked", "Keep the toolbar in the window or let it float");

  toolbarsMenu->addSeparator();
  for (QAction* a :
       {ViewLargeButtonsAction, ViewShowTipsAction, ViewFlatBtnsAction, ViewHighlightAction})
    toolbarsMenu->addAction(a);

  connect(ViewLargeButtonsAction, &QAction::toggled, this, [this](bool on) {
    prefs_.LargeButtons = on;
    ApplyLook();
  });
  connect(ViewShowTipsAction, &QAction::toggled, this, [this](bool on) { prefs_.ShowTips = on; });
  // A check mark on "Flat Buttons" means buttons without a border.
  connect(ViewFlatBtnsAction, &QAction::toggled, this, [this](bool on) {
    prefs_.FlatButtons = !on;
    ApplyLook();
  });
  connect(ViewHighlightAction, &QAction::toggled, this, [this](bool on) {
    prefs_.HiliteButtons = on;
    ApplyLook();
  });
  connect(ToolbarDockedItem, &QAction::triggered, this, &TViewOptions::SetDocked);
  qApp->installEventFilter(this);
}

void TViewOptions::Apply() {
  const std::pair<QAction*, bool> checks[] = {{ViewLargeButtonsAction, prefs_.LargeButtons},
                                              {ViewShowTipsAction, prefs_.ShowTips},
                                              {ViewFlatBtnsAction, !prefs_.FlatButtons},
                                              {ViewHighlightAction, prefs_.HiliteButtons}};
  for (const auto& [action, on] : checks) {
    const QSignalBlocker blocker(action);
    action->setChecked(on);
  }
  ApplyLook();
}

void TViewOptions::ApplyLook() {
  const int icon = prefs_.LargeButtons ? kLargeIcon : kSmallIcon;
  toolbar_->setIconSize(QSize(icon, icon));
  toolbar_->setToolButtonStyle(prefs_.LargeButtons ? Qt::ToolButtonTextUnderIcon
                                                   : Qt::ToolButtonIconOnly);
  QString sheet = QLatin1String(prefs_.FlatButtons ? kBorderedSheet : kFlatSheet);
  sheet += QLatin1String(kMenuButtonSheet);
  if (prefs_.HiliteButtons) sheet += QLatin1String(kHighlightSheet);
  toolbar_->setStyleSheet(sheet);
}

bool TViewOptions::eventFilter(QObject* watched, QEvent* event) {
  // Tips off: no tooltip anywhere in the program.
  if (event->type() == QEvent::ToolTip && !prefs_.ShowTips) return true;
  return QObject::eventFilter(watched, event);
}

QMenu* TViewOptions::NewContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* main = toolbar_->toggleViewAction();
  menu->addAction(main);
  ToolbarDockedItem->setChecked(Docked());
  menu->addAction(ToolbarDockedItem);
  menu->addSeparator();
  for (QAction* a :
       {ViewLargeButtonsAction, ViewShowTipsAction, ViewFlatBtnsAction, ViewHighlightAction})
    menu->addAction(a);
  return menu;
}

bool TViewOptions::Docked() const { return !toolbar_->isWindow(); }

void TViewOptions::SetDocked(bool docked) {
  if (docked == Docked()) return;
  const bool visible = toolbar_->isVisible();
  if (docked) {
    toolbar_->setWindowFlags(Qt::Widget);
  } else {
    const QPoint at = toolbar_->mapToGlobal(QPoint(0, 0)) + QPoint(24, 24);
    toolbar_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    toolbar_->move(at);
    toolbar_->adjustSize();
  }
  toolbar_->setVisible(visible);
  ToolbarDockedItem->setChecked(Docked());
}

}  // namespace qnb
