#include "ui/SysMenu.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <memory>

#include "ui/DesktopHooks.h"
#include "ui/MessageBoxes.h"

namespace qnb {

TSysMenuForm::TSysMenuForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      showWarning(ShowWarning) {
  setAttribute(Qt::WA_DontShowOnScreen);
}

QMenu* TSysMenuForm::BuildMenu(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return nullptr;
  const QString file = info.absoluteFilePath();
  const QString folder = info.absolutePath();
  auto* menu = new QMenu(this);
  menu->addAction(tr("&Open"), this, [this, file] { Open(file); });
  menu->addAction(tr("Open Containing &Folder"), this, [this, folder] { Open(folder); });
  menu->addSeparator();
  menu->addAction(tr("&Copy Path"), this, [file] { QGuiApplication::clipboard()->setText(file); });
  return menu;
}

void TSysMenuForm::Open(const QString& path) {
  OpenLocalPath(openUrl, showWarning, parentWidget(), path);
}

void TSysMenuForm::Popup(const QString& path) {
  std::unique_ptr<QMenu> menu(BuildMenu(path));
  if (menu) menu->exec(QCursor::pos());
}

void ShowSysMenu(QWidget* owner, const QString& path) {
  TSysMenuForm form(owner);
  form.Popup(path);
}

}  // namespace qnb
