#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <thread>

#include "CoreApp.h"
#include "common/ChangeRelay.h"

namespace {

// Serves events until done() or the deadline.
bool ServeUntil(const std::function<bool()>& done, int deadlineMs = 10000) {
  QDeadlineTimer deadline(deadlineMs);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(ChangeRelay, ABurstIsShownAtOnceAndThenOnceMoreAfterTheInterval) {
  qnbtest::EnsureCoreApp();
  int shown = 0;
  qnb::TChangeRelay relay(50, [&] { ++shown; });
  for (int i = 0; i < 1000; ++i) relay.Tell();
  ASSERT_TRUE(ServeUntil([&] { return shown == 1; }));
  EXPECT_TRUE(relay.Waiting());  // the rest of the burst waits for its turn
  ASSERT_TRUE(ServeUntil([&] { return !relay.Waiting(); }));
  EXPECT_EQ(shown, 2);
  // A later change is shown too, and nothing stays scheduled after it.
  relay.Tell();
  ASSERT_TRUE(ServeUntil([&] { return shown == 3 && !relay.Waiting(); }));
}

// An urgent notice does not wait out the interval (ten seconds here, twice
// the wait's deadline), nor does it leave the waiting showing behind.
TEST(ChangeRelay, AnUrgentTellIsShownAtOnceWithinTheInterval) {
  qnbtest::EnsureCoreApp();
  int shown = 0;
  qnb::TChangeRelay relay(10000, [&] { ++shown; });
  relay.Tell();
  ASSERT_TRUE(ServeUntil([&] { return shown == 1; }));
  relay.Tell();
  ASSERT_TRUE(ServeUntil([&] { return relay.Waiting(); }));
  relay.Tell(true);
  ASSERT_TRUE(ServeUntil([&] { return shown == 2; }, 5000));
  EXPECT_FALSE(relay.Waiting());
}

TEST(ChangeRelay, ATellFromAnotherThreadIsShownOnTheRelaysThread) {
  qnbtest::EnsureCoreApp();
  std::thread::id shownOn;
  qnb::TChangeRelay relay(50, [&] { shownOn = std::this_thread::get_id(); });
  std::thread teller([&] { relay.Tell(); });
  teller.join();
  ASSERT_TRUE(ServeUntil([&] { return shownOn != std::thread::id(); }));
  EXPECT_EQ(shownOn, std::this_thread::get_id());
}

}  // namespace
