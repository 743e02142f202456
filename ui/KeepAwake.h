// Keeps the computer from sleeping while a run converts: a "sleep" and
// "idle" inhibitor of the login manager (held as a file descriptor) on the
// system bus, or, where there is none, the desktop's screen-saver inhibitor
// on the session bus. Without a bus or service nothing happens and nothing
// is shown. UI thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace qnb {

class TKeepAwake {
 public:
  // The buses to ask; the defaults are the machine's.
  TKeepAwake(QDBusConnection systemBus = QDBusConnection::systemBus(),
             QDBusConnection sessionBus = QDBusConnection::sessionBus());
  ~TKeepAwake();  // releases a held inhibitor
  TKeepAwake(const TKeepAwake&) = delete;
  TKeepAwake& operator=(const TKeepAwake&) = delete;

  // Asks for or withdraws the inhibitor; a repeated request changes nothing.
  void Set(bool on);
  bool Requested() const { return requested_; }
  // Whether an inhibitor is actually held.
  bool Held() const { return lockFd_.isValid() || cookie_ != 0; }

 private:
  bool InhibitSleep();
  bool InhibitScreenSaver();
  void Release();

  QDBusConnection system_;
  QDBusConnection session_;
  bool requested_ = false;
  QDBusUnixFileDescriptor lockFd_;  // login manager: held while valid
  uint cookie_ = 0;                 // screen saver: the inhibit cookie
};

}  // namespace qnb
