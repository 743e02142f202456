#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QWidget>

#include "common/CommLib.h"

namespace qnb {

namespace {

int RunBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
           QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromLatin1(kProductName), BoxText(text), buttons, owner);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec();
}

}  // namespace

QString BoxText(const QString& text) {
  QString result = text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

void ShowWarning(QWidget* owner, const QString& text) {
  RunBox(owner, QMessageBox::Warning, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* owner, const QString& text) {
  return RunBox(owner, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void BringApplicationToFront(QWidget* mainWindow) {
  if (!mainWindow) return;
  if (mainWindow->isMinimized()) {
    mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
  }
  mainWindow->show();
  if (!mainWindow->isActiveWindow()) {
    mainWindow->raise();
    mainWindow->activateWindow();
  }
}

bool ForceForegroundWindow(QWidget* window) {
  if (!window) return false;
  if (!window->isVisible()) window->show();
  window->raise();
  window->activateWindow();
  return window->isVisible();
}

}  // namespace qnb
