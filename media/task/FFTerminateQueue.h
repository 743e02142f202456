// Delivery of termination reports, in the order they were issued.
//
// Owns one delivery thread, started with the first report. Each report is a
// call that the thread runs (on the main thread, when the call hands itself
// over), one after another, so a report never overtakes an earlier one and
// the conversion thread that issued it never waits for the main thread.
// Any thread may Post; the owner destroys the queue after the tasks ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "media/base/FFSyncEvent.h"

namespace qnb {

class TTerminateQueue {
 public:
  TTerminateQueue() = default;
  // Delivers what is still queued, then ends the thread. On the main thread
  // it keeps serving main-thread calls meanwhile.
  ~TTerminateQueue();
  TTerminateQueue(const TTerminateQueue&) = delete;
  TTerminateQueue& operator=(const TTerminateQueue&) = delete;

  void Post(std::function<void()> delivery);
  // Nothing queued and nothing being delivered.
  bool Idle() const;
  // Returns when everything posted so far has been delivered (at once on the
  // delivery thread itself). On the main thread it keeps serving main-thread
  // calls meanwhile.
  void WaitIdle();
  // Returns when fewer than `count` reports wait or are being delivered
  // (at once on the delivery thread itself); serves main-thread calls on
  // the main thread meanwhile.
  void WaitBelow(std::size_t count);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;
  TSyncEvent exited_{false};
};

}  // namespace qnb
