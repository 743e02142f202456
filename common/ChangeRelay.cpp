#include "common/ChangeRelay.h"

#include <algorithm>

namespace qnb {

TChangeRelay::TChangeRelay(int intervalMs, std::function<void()> show, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs), show_(std::move(show)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TChangeRelay::Show);
  connect(this, &TChangeRelay::Told, this, &TChangeRelay::Schedule, Qt::QueuedConnection);
}

void TChangeRelay::Tell(bool now) { emit Told(now); }

void TChangeRelay::Schedule(bool now) {
  if (!now && timer_.isActive()) return;
  const qint64 wait = sinceShown_.isValid() ? intervalMs_ - sinceShown_.elapsed() : 0;
  if (now || wait <= 0) {
    timer_.stop();
    Show();
  } else {
    timer_.start(int(std::min<qint64>(wait, intervalMs_)));
  }
}

void TChangeRelay::Show() {
  sinceShown_.restart();
  show_();
}

}  // namespace qnb
