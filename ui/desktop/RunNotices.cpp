#include "ui/desktop/RunNotices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>

#include "ui/desktop/RunSummary.h"

namespace qnb {

namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kLauncherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kLauncherPath = QStringLiteral("/example/halvorix/Quenbrel/LauncherEntry");
const QString kAppUri = QStringLiteral("application://quenbrel.desktop");
const QString kOpenFolder = QStringLiteral("open-folder");
const QString kDefaultAction = QStringLiteral("default");
constexpr int kExpireMs = -1;  // the server's default

}  // namespace

TRunNotices::TRunNotices(std::function<bool(const QUrl&)> openUrl, QDBusConnection bus,
                         QObject* parent)
    : QObject(parent), openUrl_(std::move(openUrl)), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  bus_.connect(QString(), kNotifyPath, kNotifyInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(QString(), kNotifyPath, kNotifyInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(OnNotificationClosed(uint, uint)));
}

void TRunNotices::Observe(const TEngineSnapshot& s, bool windowActive,
                          const std::function<std::vector<TFileItem>()>& jobs) {
  if (!bus_.isConnected()) return;
  const bool running = s.Running || s.StartPending;
  if (running && !running_) {
    running_ = true;
    elapsedSec_ = 0;
    shownPercent_ = -1;
    failedBefore_ = FailedJobs(jobs());
  }
  if (!running_) return;
  elapsedSec_ = std::max(elapsedSec_, s.Progress.ElapsedSec);
  if (running) {
    const int percent = std::clamp(s.Progress.OverallPercent, 0, 100);
    if (percent != shownPercent_) SendProgress(percent / 100.0, true);
    shownPercent_ = percent;
    return;
  }
  running_ = false;
  SendProgress(0, false);
  if (elapsedSec_ >= minSeconds_ && !windowActive) Notify(s, jobs());
}

void TRunNotices::SendProgress(double fraction, bool visible) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kLauncherPath, kLauncherInterface, QStringLiteral("Update"));
  signal << kAppUri
         << QVariantMap{{QStringLiteral("progress"), fraction},
                        {QStringLiteral("progress-visible"), visible}};
  bus_.send(signal);
}

void TRunNotices::Notify(const TEngineSnapshot& s, const std::vector<TFileItem>& jobs) {
  const TRunSummary summary = SummarizeRun(s, jobs, failedBefore_);
  QStringList actions;
  if (!summary.ResultFolder.isEmpty())
    actions << kDefaultAction << QStringLiteral("Open folder") << kOpenFolder
            << QStringLiteral("Open folder");
  const QVariantMap hints{
      {QStringLiteral("desktop-entry"), QStringLiteral("quenbrel")},
      {QStringLiteral("category"),
       summary.Failed ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete")}};
  QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                     QStringLiteral("Notify"));
  call << QStringLiteral("Quenbrel") << notificationId_ << QStringLiteral("quenbrel")
       << summary.Title << summary.Body << actions << hints << kExpireMs;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  const QString folder = summary.ResultFolder;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, folder](QDBusPendingCallWatcher* w) { OnNotifyAnswered(w, folder); });
}

void TRunNotices::OnNotifyAnswered(QDBusPendingCallWatcher* watcher, const QString& folder) {
  const QDBusPendingReply<uint> reply = *watcher;
  watcher->deleteLater();
  if (reply.isError()) return;  // no notification service: nothing to show
  notificationId_ = reply.value();
  notifiedFolder_ = folder;
}

void TRunNotices::OnActionInvoked(uint id, const QString& action) {
  if (id == 0 || id != notificationId_ || notifiedFolder_.isEmpty()) return;
  if (action == kOpenFolder || action == kDefaultAction)
    openUrl_(QUrl::fromLocalFile(notifiedFolder_));
}

void TRunNotices::OnNotificationClosed(uint id, uint) {
  if (id == notificationId_) notifiedFolder_.clear();
}

}  // namespace qnb
