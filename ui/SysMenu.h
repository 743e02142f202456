// The context menu of one file: the actions a Linux file manager offers for
// it (open with the default application, open the containing folder, copy
// the path), shown from an invisible helper widget. UI thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QMenu;

namespace qnb {

class TSysMenuForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSysMenuForm(QWidget* owner = nullptr);

  // Fills a popup with the file's actions; null when the file does not exist.
  // The menu is owned by the caller.
  QMenu* BuildMenu(const QString& path);

  // Shows the menu at the mouse position and runs the chosen action; does
  // nothing when the file does not exist.
  void Popup(const QString& path);

  // How a file or folder is opened; the desktop's default handler unless
  // replaced (tests replace it).
  std::function<bool(const QUrl&)> openUrl;
  // How a file that no application opens is reported; a warning box unless
  // replaced.
  std::function<void(QWidget*, const QString&)> showWarning;

 private:
  void Open(const QString& path);
};

// Shows the context menu of a file at the mouse position.
void ShowSysMenu(QWidget* owner, const QString& path);

}  // namespace qnb
