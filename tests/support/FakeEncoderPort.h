// A test double of the encoder port: records what the engine hands it and
// lets a test raise progress and termination events by hand, from the test's
// thread, the way the real encoder delivers them on the main thread.
// Thread-safe: the engine thread and the test thread may call it at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/EncoderPort.h"
#include "media/component/FFResultCheck.h"

namespace qnbtest {

// Probe results by file name; unknown files fail to load.
class FakeProbe : public qnb::TProbePort {
 public:
  struct File {
    std::string formatShortName;
    std::int64_t fileSize = 0;
    std::int64_t durationUs = 0;
    qnb::TProbeAudioInfo audio;
    qnb::TProbeStreams streams;
  };
  std::map<std::string, File> files;
  // Metadata entries of a file, by its name; none when not listed.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> tags;
  bool librariesLoaded = true;
  // Called with each name about to be probed, on the probing thread.
  std::function<void(const std::string&)> onLoad;

  bool LoadFile(const qnb::TPathFileName& name) override {
    if (!librariesLoaded) throw std::runtime_error("Library avformat not loaded.");
    if (onLoad) onLoad(name);
    auto it = files.find(name);
    if (it == files.end()) {
      lastError_ = "No such file or directory";
      return false;
    }
    current_ = &it->second;
    currentName_ = name;
    return true;
  }
  std::string LastError() const override { return lastError_; }
  std::string FormatShortName() override { return Current().formatShortName; }
  std::int64_t FileSize() override { return Current().fileSize; }
  std::int64_t DurationUs() override { return Current().durationUs; }
  qnb::TProbeAudioInfo FirstAudioStream() override { return Current().audio; }
  qnb::TProbeStreams Streams() override { return Current().streams; }
  std::vector<std::pair<std::string, std::string>> TagEntries(int) override {
    Current();
    const auto found = tags.find(currentName_);
    return found == tags.end() ? std::vector<std::pair<std::string, std::string>>{} : found->second;
  }
  void CloseFile() override { current_ = nullptr; }

 private:
  const File& Current() const {
    if (!current_) throw std::runtime_error("no file loaded");
    return *current_;
  }
  std::string lastError_;
  const File* current_ = nullptr;
  std::string currentName_;
};

class FakeEncoderPort : public qnb::TEncoderPort {
 public:
  struct Task {
    qnb::TPathFileName inputName;
    qnb::TInputOptions input;
    qnb::TPathFileName outputName;
    qnb::TOutputOptions output;
    bool ended = false;
    std::string startError;  // what the start handler refused the start with
  };

  // Test settings (set before the engine uses the double).
  std::string refuseInputContaining;   // AddTask fails for such names
  std::string refuseOutputContaining;  // SetOutput fails for such names
  std::string raiseOnAddTask;          // AddTask raises this text when not empty
  std::string raiseOnStop;             // Stop raises this text when not empty
  bool loaded = true;
  bool reportOnStop = true;  // false: Stop leaves the reports queued, as on a busy main thread
  int startOnly = -1;        // >= 0: StartTask starts only this many of the tasks
  // Encoders the libraries have: none, so the recipe takes the built-in AAC encoder.
  std::set<std::string> encoders;
  // Shapes the encoders open with; empty: every shape, as while no library is loaded.
  std::function<bool(const std::string&, int, int, std::int64_t)> acceptsShape;

  bool LoadLibraries(const std::string& folder) override {
    std::lock_guard guard(mutex_);
    libraryFolder_ = folder;
    return loaded;
  }
  bool LibrariesLoaded() const override { return loaded; }
  std::string LastError() const override {
    std::lock_guard guard(mutex_);
    return lastError_;
  }

  void LogError(const std::string& text) override {
    std::lock_guard guard(mutex_);
    logged_.push_back(text);
  }
  std::vector<std::string> Logged() const {
    std::lock_guard guard(mutex_);
    return logged_;
  }

  int AddTask(const qnb::TPathFileName& name, const qnb::TInputOptions& input) override {
    std::lock_guard guard(mutex_);
    if (!raiseOnAddTask.empty()) throw std::runtime_error(raiseOnAddTask);
    CheckIdle("AddTask");
    if (!refuseInputContaining.empty() && name.find(refuseInputContaining) != std::string::npos) {
      lastError_ = "Cannot open input " + name;
      return -1;
    }
    tasks_.push_back({name, input, {}, {}, false, {}});
    return int(tasks_.size()) - 1;
  }

  int SetOutput(int task, const qnb::TPathFileName& name,
                const qnb::TOutputOptions& output) override {
    std::lock_guard guard(mutex_);
    CheckIdle("SetOutput");
    if (!refuseOutputContaining.empty() && name.find(refuseOutputContaining) != std::string::npos) {
      lastError_ = "Cannot create output " + name;
      return -1;
    }
    tasks_.at(std::size_t(task)).outputName = name;
    tasks_.at(std::size_t(task)).output = output;
    return 0;
  }

  void RemoveTask(int task) override {
    std::lock_guard guard(mutex_);
    CheckIdle("RemoveTask");
    tasks_.erase(tasks_.begin() + task);
  }

  void ClearTasks() override {
    std::lock_guard guard(mutex_);
    if (working_ && !allDone_) throw std::runtime_error("Cannot ClearTasks while working.");
    tasks_.clear();
    working_ = allDone_ = paused_ = false;
    ++clearCount_;
  }

  // Every task starts at once: each gets its description and output name
  // from the start handler (a refused start is remembered in the task's
  // startError).
  void StartTask(int count) override {
    TTaskStartHandler handler;
    std::size_t taskCount = 0;
    {
      std::lock_guard guard(mutex_);
      CheckIdle("StartTask");
      working_ = true;
      allDone_ = false;
      startCount_ = count;
      handler = onTaskStart_;
      taskCount = tasks_.size();
    }
    if (startOnly >= 0) taskCount = std::min(taskCount, std::size_t(startOnly));
    for (std::size_t i = 0; handler && i < taskCount; ++i) {
      Task task = Tasks().at(i);
      const std::string error = handler(int(i), task.input, task.output);
      std::lock_guard guard(mutex_);
      tasks_.at(i).input = task.input;
      tasks_.at(i).output = task.output;
      tasks_.at(i).outputName = task.output.FileName;
      tasks_.at(i).startError = error;
    }
    {
      std::lock_guard guard(mutex_);
      ++starts_;
    }
    changed_.notify_all();
  }

  void Pause() override {
    std::lock_guard guard(mutex_);
    if (working_) paused_ = true;
  }
  void Resume() override {
    std::lock_guard guard(mutex_);
    paused_ = false;
  }

  // Every task that has not ended reports a stop, then the final event.
  void Stop(bool) override {
    std::vector<int> open;
    {
      std::lock_guard guard(mutex_);
      ++stops_;
      if (!raiseOnStop.empty()) throw std::runtime_error(raiseOnStop);
      if (!working_ || allDone_ || !reportOnStop) return;
      for (std::size_t i = 0; i < tasks_.size(); ++i)
        if (!tasks_[i].ended) open.push_back(int(i));
    }
    for (int i : open) Finish(i, false);
    Final();
  }

  bool Working() const override {
    std::lock_guard guard(mutex_);
    return working_;
  }
  void SetProgressInterval(int ms) override {
    std::lock_guard guard(mutex_);
    progressInterval_ = ms;
  }
  void SetOnProgress(TProgressHandler handler) override {
    std::lock_guard guard(mutex_);
    onProgress_ = std::move(handler);
  }
  void SetOnTerminate(TTerminateHandler handler) override {
    std::lock_guard guard(mutex_);
    onTerminate_ = std::move(handler);
  }
  void SetOnTaskStart(TTaskStartHandler handler) override {
    std::lock_guard guard(mutex_);
    onTaskStart_ = std::move(handler);
  }
  qnb::TProbePort& Probe() override { return probe; }
  // A copy of the probe's files as they are now.
  std::unique_ptr<qnb::TProbePort> NewProbe() override {
    std::lock_guard guard(mutex_);
    ++newProbes_;
    return std::make_unique<FakeProbe>(probe);
  }
  bool EncoderExists(const std::string& name) const override { return encoders.count(name) > 0; }
  bool EncoderAccepts(const std::string& encoder, int rate, int channels,
                      std::int64_t bitRate) const override {
    return !acceptsShape || acceptsShape(encoder, rate, channels, bitRate);
  }

  // --- driving the double from a test ---

  FakeProbe probe;

  std::vector<Task> Tasks() const {
    std::lock_guard guard(mutex_);
    return tasks_;
  }
  int Starts() const {
    std::lock_guard guard(mutex_);
    return starts_;
  }
  int NewProbes() const {  // probes made for probing side by side
    std::lock_guard guard(mutex_);
    return newProbes_;
  }
  int StartCount() const {
    std::lock_guard guard(mutex_);
    return startCount_;
  }
  int Stops() const {
    std::lock_guard guard(mutex_);
    return stops_;
  }
  int Clears() const {
    std::lock_guard guard(mutex_);
    return clearCount_;
  }
  bool IsPaused() const {
    std::lock_guard guard(mutex_);
    return paused_;
  }
  int ProgressInterval() const {
    std::lock_guard guard(mutex_);
    return progressInterval_;
  }
  std::string LibraryFolder() const {
    std::lock_guard guard(mutex_);
    return libraryFolder_;
  }

  // Waits until StartTask has been called n times in all; false on time-out.
  bool WaitForStarts(int n, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, limit, [&] { return starts_ >= n; });
  }

  // Writes bytes into the task's output file, as a conversion would.
  void WriteOutput(int task, const std::string& bytes) {
    const std::string name = Tasks().at(std::size_t(task)).outputName;
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }

  void Progress(int task, std::int64_t currentUs, std::int64_t totalUs, std::int64_t size = 0) {
    qnb::TProgressInfo info;
    info.TaskIndex = task;
    info.CurrentDuration = currentUs;
    info.TotalDuration = totalUs;
    info.CurrentSize = size;
    TProgressHandler handler;
    {
      std::lock_guard guard(mutex_);
      handler = onProgress_;
    }
    if (handler) handler(info);
  }

  // resultUs and notice: the run's report of the audio it wrote and its remark.
  // An error without a kind is of kind Other.
  void Finish(int task, bool succeeded, const std::string& error = {}, std::int64_t resultUs = -1,
              const std::string& notice = {}) {
    qnb::TTerminateInfo info;
    info.TaskIndex = task;
    info.Succeeded = succeeded && error.empty();
    info.ErrorRaised = !error.empty();
    info.ErrorMessage = error;
    info.Failure = error.empty() ? qnb::TFailureKind::None : qnb::TFailureKind::Other;
    info.ResultDuration = resultUs;
    info.Notice = notice;
    End(info);
  }

  // Ends the task failed with an error of this kind.
  void Fail(int task, qnb::TFailureKind kind, const std::string& error) {
    qnb::TTerminateInfo info;
    info.TaskIndex = task;
    info.ErrorRaised = true;
    info.ErrorMessage = error;
    info.Failure = kind;
    End(info);
  }

  // Ends the task as the real component does when its output asked for the
  // result check: the output file, as the test left it, is decoded with the
  // real check against encodedUs of audio (the media libraries must be loaded).
  void FinishChecked(int task, std::int64_t encodedUs) {
    const Task t = Tasks().at(std::size_t(task));
    std::string failure;
    qnb::TResultExpectation expected;
    expected.AudioUs = encodedUs;
    if (t.output.CheckByDecoding) failure = qnb::CheckResultByDecoding(t.outputName, expected);
    if (!failure.empty())
      return Fail(task, qnb::TFailureKind::ResultCheckFailed, "Result check failed: " + failure);
    Finish(task, true, {}, encodedUs);
  }

  // Delivers a termination event as it stands, also for a task it never had.
  void Raise(const qnb::TTerminateInfo& info) {
    TTerminateHandler handler;
    {
      std::lock_guard guard(mutex_);
      handler = onTerminate_;
    }
    if (handler) handler(info);
  }

  void Final() {
    {
      std::lock_guard guard(mutex_);
      allDone_ = true;
    }
    qnb::TTerminateInfo info;
    info.TaskIndex = -1;
    info.Succeeded = true;
    Raise(info);
  }

 private:
  void CheckIdle(const char* operation) const {
    if (working_) throw std::runtime_error(std::string("Cannot ") + operation + " while working.");
  }
  void End(const qnb::TTerminateInfo& info) {
    {
      std::lock_guard guard(mutex_);
      tasks_.at(std::size_t(info.TaskIndex)).ended = true;
    }
    Raise(info);
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> tasks_;
  std::string lastError_;
  std::string libraryFolder_;
  std::vector<std::string> logged_;
  bool working_ = false;
  bool allDone_ = false;
  bool paused_ = false;
  int starts_ = 0;
  int newProbes_ = 0;
  int startCount_ = 0;
  int stops_ = 0;
  int clearCount_ = 0;
  int progressInterval_ = 0;
  TProgressHandler onProgress_;
  TTerminateHandler onTerminate_;
  TTaskStartHandler onTaskStart_;
};

}  // namespace qnbtest
