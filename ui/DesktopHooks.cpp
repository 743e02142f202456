#include "ui/DesktopHooks.h"

#include <QDesktopServices>

#include "common/InstanceHandOff.h"
#include "ui/InfoCBox.h"
#include "ui/MessageBoxes.h"

namespace qnb {

namespace {

constexpr int kInfoBoxWidth = 420;

}  // namespace

TDesktopHooks DesktopHooks() {
  TDesktopHooks hooks;
  hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  hooks.askYesNo = AskYesNo;
  hooks.showWarning = ShowWarning;
  hooks.showInfoBox = [](QWidget* owner, const QString& text, QSettings* store, int buttonSet,
                         const QString& setting) {
    const TInfoIcon icon = buttonSet == ibOk ? iiInformation : iiQuestion;
    return ShowInfoBox(owner, text, store, buttonSet, icon, kInfoBoxWidth, setting);
  };
  hooks.handOffServerName = HandOffServerName();
  return hooks;
}

}  // namespace qnb
