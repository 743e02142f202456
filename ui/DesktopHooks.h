// What the window asks of the desktop and of the user, replaceable so that
// tests never open a browser or block on a modal dialog and can answer the
// window's questions. UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QDialog;
class QSettings;
class QWidget;

namespace qnb {

// A file dialog for one file: open (an existing file) or save (asks before
// replacing a file; the default suffix is added to a name without one).
struct TFileDialogSpec {
  bool Save = false;
  QString Title;
  QString Folder;       // start folder
  QStringList Filters;  // "Name (*.ext)" entries
  QString DefaultSuffix;
};

struct TDesktopHooks {
  // Opens a file, page or mail address with the desktop's default handler.
  std::function<bool(const QUrl&)> openUrl;
  // Shows a page of the program's help (a local file with its anchor) in the
  // program's own help window.
  std::function<void(QWidget* owner, const QUrl& page)> showHelp;
  // A Yes/No question with the product caption; true for Yes.
  std::function<bool(QWidget*, const QString&)> askYesNo;
  // A warning with the product caption.
  std::function<void(QWidget*, const QString&)> showWarning;
  // The message box the user can switch off (see ShowInfoBox).
  std::function<int(QWidget*, const QString&, QSettings*, int buttonSet, const QString& setting)>
      showInfoBox;
  // The folder dialog from a start folder; empty when cancelled.
  std::function<QString(QWidget*, const QString& start)> chooseFolder;
  // A file dialog; the chosen file, or empty when cancelled.
  std::function<QString(QWidget*, const TFileDialogSpec&)> chooseFile;
  // Runs a modal dialog to its end and returns its result (QDialog::exec).
  std::function<int(QDialog*)> runDialog;
  // Where a second instance hands its names over; empty: the user's own.
  QString handOffServerName;
  // The profile folders; empty: "Profiles" of the program and of the
  // user's data folder.
  QString profileFolder;
  QString userProfileFolder;
};

// The real desktop: QDesktopServices, the program's help window, message
// boxes and dialogs, the user's hand-off socket.
TDesktopHooks DesktopHooks();

// Opens a local file or folder with the desktop's default handler; when none
// takes it, warns with its path so that the command does not fail unseen.
bool OpenLocalPath(const std::function<bool(const QUrl&)>& openUrl,
                   const std::function<void(QWidget*, const QString&)>& showWarning, QWidget* owner,
                   const QString& path);

}  // namespace qnb
