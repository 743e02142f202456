// What the window asks of the desktop and of the user, replaceable so that
// tests never open a browser and can answer the window's questions.
// UI thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QSettings;
class QWidget;

namespace qnb {

struct TDesktopHooks {
  // Opens a file, page or mail address with the desktop's default handler.
  std::function<bool(const QUrl&)> openUrl;
  // A Yes/No question with the product caption; true for Yes.
  std::function<bool(QWidget*, const QString&)> askYesNo;
  // A warning with the product caption.
  std::function<void(QWidget*, const QString&)> showWarning;
  // The message box the user can switch off (see ShowInfoBox).
  std::function<int(QWidget*, const QString&, QSettings*, int buttonSet, const QString& setting)>
      showInfoBox;
  // Where a second instance hands its names over; empty: the user's own.
  QString handOffServerName;
};

// The real desktop: QDesktopServices, the program's message boxes, the
// user's hand-off socket.
TDesktopHooks DesktopHooks();

}  // namespace qnb
