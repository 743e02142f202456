#include "media/task/FFWorkerPool.h"

#include "common/MemoryTuning.h"
#include "common/ThreadName.h"

namespace qnb {

namespace {
constexpr std::size_t kTrimEvery = 16;
}  // namespace

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TWorkerPool::Run(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // Each queued piece of work needs a thread of its own that waits for it.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  threads_.emplace_back(&TWorkerPool::Serve, this);
}

std::size_t TWorkerPool::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TWorkerPool::Serve() {
  NameThisThread("qnb-convert");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // what the work held goes before the thread waits again
    // Every few conversions, not after each: a trim walks every pool.
    if (done_.fetch_add(1) % kTrimEvery == kTrimEvery - 1) GiveBackFreedMemory();
    lock.lock();
  }
}

}  // namespace qnb
