// Waits for an engine's news the way its owners do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/ComprEngine.h"

namespace qnbtest {

// Follows the engine as an owner does: waits for the change hook's call,
// then takes the news and looks at the snapshot. A change the engine fails
// to tell leaves the wait to its deadline.
class ChangeWatch {
 public:
  explicit ChangeWatch(qnb::TComprEngine& engine) : engine_(engine) {
    engine_.SetOnChanged([this](bool runEnded) {
      std::lock_guard guard(mutex_);
      ++told_;
      if (runEnded) ++endsTold_;
      changed_.notify_all();
    });
  }
  ~ChangeWatch() { engine_.SetOnChanged({}); }
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  int Told() {
    std::lock_guard guard(mutex_);
    return told_;
  }
  // True once the hook has told `count` run ends, without taking the news.
  bool EndsTold(int count) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return endsTold_ >= count; });
  }
  // True once a snapshot taken after a call of the hook satisfies done.
  bool Until(const std::function<bool(const qnb::TEngineSnapshot&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock guard(mutex_);
    for (;;) {
      if (!changed_.wait_until(guard, deadline, [this] { return told_ != seen_; })) return false;
      seen_ = told_;
      guard.unlock();
      engine_.TakeNotifications();
      const bool reached = done(engine_.Snapshot(false));
      guard.lock();
      if (reached) return true;
    }
  }

 private:
  qnb::TComprEngine& engine_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int told_ = 0;
  int endsTold_ = 0;
  int seen_ = 0;
};

}  // namespace qnbtest
