// The threads that conversion tasks run on: made as they are first needed
// and kept for the tasks after, so that a long batch runs on a fixed set of
// threads (and the C library's per-thread memory pools that go with them)
// instead of one new thread per file.
//
// Run never waits: work that finds no idle thread gets a new one, so work
// that waits for other work cannot starve it. The destructor lets the
// queued work finish and joins the threads. Any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qnb {

class TWorkerPool {
 public:
  TWorkerPool() = default;
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  void Run(std::function<void()> work);
  // Threads made so far.
  std::size_t ThreadCount() const;

 private:
  void Serve();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::atomic<std::size_t> done_ = 0;  // pieces of work finished, for the periodic trim
  bool ending_ = false;
};

}  // namespace qnb
