// Manual-reset event: a flag that threads can wait for.
//
// Owns nothing but its flag. Any thread may set, reset or wait; Set wakes
// every waiter. Used for a task's run end, its termination delivery and its
// pause gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qnb {

class TSyncEvent {
 public:
  explicit TSyncEvent(bool initiallySet) : set_(initiallySet) {}

  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }
  // True when the event was set within the time.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace qnb
