// A conversion task whose run is scripted by the test: it waits at a gate
// until released or stopped, honours pause, and records what happened.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/task/FFmpegTask.h"

namespace qnbtest {

// Thread-safe list of what happened, in order, with a wait for an entry.
class EventLog {
 public:
  void Add(const std::string& entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(entry);
    }
    changed_.notify_all();
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Waits (a minute at most, against hangs) until the entry was added.
  bool WaitFor(const std::string& entry) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& e : entries_)
        if (e == entry) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

class ScriptedTask : public qnb::TConversionTask {
 public:
  ScriptedTask(EventLog& log, int id) : log_(log), id_(id) {}
  ~ScriptedTask() override { Shutdown(); }

  bool hasOutput = true;
  bool failWith = false;  // the run raises an error
  std::string errorText = "Error while filtering";
  std::atomic<int> steps{0};     // loop iterations done
  std::atomic<int> releases{0};  // CleanUp calls that released something
  std::atomic<int> cleanUps{0};
  std::atomic<bool> cleanedWhileRunning{false};
  std::atomic<std::thread::id> runThread{};
  std::function<void(ScriptedTask&)> onStep;  // runs each iteration

  // Lets the run end (by itself, successfully) at its next iteration.
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }
  bool ProgressDueAt(std::int64_t now) { return ProgressDue(now); }
  void Report(const qnb::TProgressValues& v) { DeliverProgress(v); }

 protected:
  bool HasOutputFile() const override { return hasOutput; }
  bool HasInputFile() const override { return true; }
  void RunTranscode() override {
    runThread = std::this_thread::get_id();
    running_ = true;
    log_.Add("start " + std::to_string(id_));
    if (failWith) {
      running_ = false;
      throw std::runtime_error(errorText);
    }
    for (;;) {
      WaitWhilePaused();
      if (IsStopRequested()) break;
      ++steps;
      if (onStep) onStep(*this);
      std::unique_lock lock(mutex_);
      if (released_) break;
      wake_.wait_for(lock, std::chrono::milliseconds(2),
                     [this] { return released_ || IsStopRequested(); });
    }
    SetSucceeded(!IsStopRequested());
    running_ = false;
  }
  void CleanUp() override {
    if (running_) cleanedWhileRunning = true;
    ++cleanUps;
    if (!resourcesHeld_.exchange(false)) return;
    ++releases;
  }
  void StopFlagChanged(bool) override { wake_.notify_all(); }

 private:
  EventLog& log_;
  int id_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> resourcesHeld_{true};
};

}  // namespace qnbtest
