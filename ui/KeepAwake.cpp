#include "ui/KeepAwake.h"

#include <QDBusMessage>
#include <QDBusReply>

#include "common/CommLib.h"

namespace qnb {

namespace {

constexpr int kCallTimeoutMs = 2000;
const QString kReason = QStringLiteral("Compressing audio files");

QDBusMessage ScreenSaverCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                        QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace

TKeepAwake::TKeepAwake(QDBusConnection systemBus, QDBusConnection sessionBus)
    : system_(std::move(systemBus)), session_(std::move(sessionBus)) {}

TKeepAwake::~TKeepAwake() { Release(); }

void TKeepAwake::Set(bool on) {
  if (on == requested_) return;
  requested_ = on;
  if (on) {
    if (!InhibitSleep()) InhibitScreenSaver();
  } else {
    Release();
  }
}

bool TKeepAwake::InhibitSleep() {
  if (!system_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << QString::fromLatin1(kProductName) << kReason
       << QStringLiteral("block");
  const QDBusReply<QDBusUnixFileDescriptor> reply =
      system_.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid() || !reply.value().isValid()) return false;
  lockFd_ = reply.value();
  return true;
}

bool TKeepAwake::InhibitScreenSaver() {
  if (!session_.isConnected()) return false;
  QDBusMessage call = ScreenSaverCall(QStringLiteral("Inhibit"));
  call << QString::fromLatin1(kProductName) << kReason;
  const QDBusReply<uint> reply = session_.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid() || reply.value() == 0) return false;
  cookie_ = reply.value();
  return true;
}

void TKeepAwake::Release() {
  // Closing our copy of the descriptor ends the login manager's inhibitor.
  lockFd_ = QDBusUnixFileDescriptor();
  if (cookie_ != 0 && session_.isConnected()) {
    QDBusMessage call = ScreenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie_;
    session_.send(call);
  }
  cookie_ = 0;
}

}  // namespace qnb
