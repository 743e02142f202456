#include "media/task/FFTerminateQueue.h"

#include <chrono>

#include "common/ThreadName.h"
#include "media/base/FFMainThread.h"

namespace qnb {

TTerminateQueue::~TTerminateQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (!thread_.joinable()) return;
  }
  posted_.notify_all();
  // The thread may be waiting for this (main) thread to run a delivery.
  while (!exited_.WaitFor(std::chrono::milliseconds(10))) ProcessMainThreadCalls();
  thread_.join();
}

void TTerminateQueue::Post(std::function<void()> delivery) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(delivery));
    if (!thread_.joinable()) thread_ = std::thread(&TTerminateQueue::Run, this);
  }
  posted_.notify_all();
}

bool TTerminateQueue::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !busy_;
}

void TTerminateQueue::WaitIdle() { WaitBelow(1); }

void TTerminateQueue::WaitBelow(std::size_t count) {
  std::unique_lock lock(mutex_);
  if (thread_.get_id() == std::this_thread::get_id()) return;
  const auto below = [this, count] { return queue_.size() + (busy_ ? 1 : 0) < count; };
  while (!below()) {
    lock.unlock();
    ProcessMainThreadCalls();
    lock.lock();
    idle_.wait_for(lock, std::chrono::milliseconds(5), below);
  }
}

void TTerminateQueue::Run() {
  NameThisThread("qnb-task-ends");
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) break;
    std::function<void()> delivery = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    delivery();
    lock.lock();
    busy_ = false;
    idle_.notify_all();  // for WaitIdle and WaitBelow
  }
  lock.unlock();
  exited_.Set();
}

}  // namespace qnb
