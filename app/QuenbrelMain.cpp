// quenbrel: the desktop program. A start with file names while an instance
// runs hands the names to that instance and ends, showing nothing.
#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "common/CommLib.h"
#include "common/InstanceHandOff.h"
#include "common/MemoryTuning.h"
#include "common/Settings.h"
#include "ui/AboutBox.h"
#include "ui/MainForm.h"
#include "ui/PendingFiles.h"

int main(int argc, char** argv) {
  qnb::KeepLargeBlocksApart();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quenbrel"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(qnb::kProductName));
  QApplication::setApplicationVersion(QStringLiteral(QNB_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("quenbrel"));

  const QStringList args = QApplication::arguments().mid(1);
  if (!args.isEmpty() && qnb::HandOffToRunningInstance(qnb::AbsoluteArguments(args))) return 0;

  // "DisplaySplash" set to 0 by hand turns the start-up splash off.
  qnb::TAboutBox* splash = nullptr;
  if (qnb::ReadSetting(qnb::OpenSettingsStore().get(), QStringLiteral("DisplaySplash"), true)) {
    splash = new qnb::TAboutBox(qnb::TAboutBox::amSplash);
    splash->show();
    QApplication::processEvents();
  }

  qnb::TMainForm form;
  QApplication::setWindowIcon(form.windowIcon());
  form.SetSplash(splash);
  form.SetCommandLine(args);
  form.show();
  return QApplication::exec();
}
