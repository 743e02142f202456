#include "ui/DesktopHooks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <memory>

#include "common/InstanceHandOff.h"
#include "ui/HelpWindow.h"
#include "ui/InfoCBox.h"
#include "ui/MessageBoxes.h"

namespace qnb {

namespace {

constexpr int kInfoBoxWidth = 420;

QString ChooseFile(QWidget* owner, const TFileDialogSpec& spec) {
  QFileDialog dialog(owner, spec.Title, spec.Folder);
  dialog.setNameFilters(spec.Filters);
  dialog.setAcceptMode(spec.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(spec.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(spec.DefaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

TDesktopHooks DesktopHooks() {
  TDesktopHooks hooks;
  hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  auto help = std::make_shared<QPointer<THelpWindow>>();
  hooks.showHelp = [help](QWidget* owner, const QUrl& page) { ShowHelpPage(owner, page, *help); };
  hooks.askYesNo = AskYesNo;
  hooks.showWarning = ShowWarning;
  hooks.showInfoBox = [](QWidget* owner, const QString& text, QSettings* store, int buttonSet,
                         const QString& setting) {
    const TInfoIcon icon = buttonSet == ibOk ? iiInformation : iiQuestion;
    return ShowInfoBox(owner, text, store, buttonSet, icon, kInfoBoxWidth, setting);
  };
  hooks.chooseFolder = [](QWidget* owner, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Choose a Folder"), start);
  };
  hooks.chooseFile = ChooseFile;
  hooks.runDialog = [](QDialog* dialog) { return dialog->exec(); };
  hooks.handOffServerName = HandOffServerName();
  return hooks;
}

bool OpenLocalPath(const std::function<bool(const QUrl&)>& openUrl,
                   const std::function<void(QWidget*, const QString&)>& showWarning, QWidget* owner,
                   const QString& path) {
  if (openUrl(QUrl::fromLocalFile(path))) return true;
  showWarning(owner, QStringLiteral("No application could open \"%1\".\n\nChoose a default "
                                    "application for this type of file in the desktop's settings.")
                         .arg(QDir::toNativeSeparators(path)));
  return false;
}

}  // namespace qnb
