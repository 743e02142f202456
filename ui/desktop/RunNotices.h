// Tells the desktop about the window's runs over the session bus: progress
// on the program's dock or task bar entry (the launcher-entry signal docks
// of KDE and GNOME read) and, when a run that took a while ends while the
// window is not active, a notification saying what was compressed and saved
// and what failed, with an action that opens the results' folder. Without a
// session bus, or without a notification service, nothing is shown.
// UI thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineSnapshot.h"
#include "engine/FileItem.h"

class QDBusPendingCallWatcher;

namespace qnb {

class TRunNotices : public QObject {
  Q_OBJECT

 public:
  // Runs shorter than this end without a notification.
  static constexpr int kDefaultMinSeconds = 5;

  TRunNotices(std::function<bool(const QUrl&)> openUrl,
              QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  void SetMinSeconds(int seconds) { minSeconds_ = seconds; }

  // With every change the engine tells: s the engine's state, windowActive
  // whether the window has the focus, jobs the job list (asked for only
  // when a run starts and ends).
  void Observe(const TEngineSnapshot& s, bool windowActive,
               const std::function<std::vector<TFileItem>()>& jobs);

  // The id of the notification last shown; 0 before the service answered.
  uint NotificationId() const { return notificationId_; }

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnNotificationClosed(uint id, uint reason);

 private:
  void SendProgress(double fraction, bool visible);
  void Notify(const TEngineSnapshot& s, const std::vector<TFileItem>& jobs);
  void OnNotifyAnswered(QDBusPendingCallWatcher* watcher, const QString& folder);

  std::function<bool(const QUrl&)> openUrl_;
  QDBusConnection bus_;
  int minSeconds_ = kDefaultMinSeconds;
  bool running_ = false;
  int elapsedSec_ = 0;
  int shownPercent_ = -1;
  std::set<std::string> failedBefore_;
  uint notificationId_ = 0;
  QString notifiedFolder_;  // opened by the notification's action
};

}  // namespace qnb
