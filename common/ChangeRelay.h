// Carries change notices, told on any thread, to the event loop of the
// object that shows the changes: the first notice after a quiet spell is
// shown at once, a burst at most once per interval (but an urgent notice at
// once), and nothing runs while nothing changes.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace qnb {

class TChangeRelay : public QObject {
  Q_OBJECT

 public:
  // show runs on this object's thread.
  TChangeRelay(int intervalMs, std::function<void()> show, QObject* parent = nullptr);

  // Any thread. The teller must stop telling before the relay is destroyed.
  // A notice told with `now` (the end of a run, say) is shown without
  // waiting for the rest of the interval.
  void Tell(bool now = false);
  // Whether a showing is waiting for the end of the interval.
  bool Waiting() const { return timer_.isActive(); }

 signals:
  // Queued to this object's thread. A signal, not a posted functor: the
  // functor's last reference could be dropped on the teller's thread after
  // the call ran here, which the thread checker cannot see ordered through
  // the uninstrumented Qt library.
  void Told(bool now);

 private:
  void Schedule(bool now);
  void Show();

  const int intervalMs_;
  std::function<void()> show_;
  QTimer timer_;
  QElapsedTimer sinceShown_;
};

}  // namespace qnb
