// Helpers for the command-line program's in-process tests: the Qt Core
// application object, an encoder double that converts by itself, and an
// output stream that another thread may read while the program writes.
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "FakeEncoderPort.h"

namespace qnbtest {

// The process's application object, made on first use and kept to the end.
inline void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "qnb_tests_cli";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

// An encoder double whose StartTask converts every task on a thread of its
// own: a progress report at half way, then the output and the end. Tasks
// whose output name contains failOutputContaining fail with failText; with
// holdUntilStopped the tasks report half way and wait for Stop.
class AutoEncoderPort : public FakeEncoderPort {
 public:
  std::string failOutputContaining;
  std::string failText = "Error while encoding";
  bool holdUntilStopped = false;
  std::atomic<int>* startCountSeen = nullptr;  // receives the count given to StartTask
  std::atomic<int>* probesMade = nullptr;      // counts the probes made to probe side by side

  ~AutoEncoderPort() override {
    if (worker_.joinable()) worker_.join();
  }

  std::unique_ptr<qnb::TProbePort> NewProbe() override {
    if (probesMade) ++*probesMade;
    return FakeEncoderPort::NewProbe();
  }

  void StartTask(int count) override {
    FakeEncoderPort::StartTask(count);
    if (startCountSeen) *startCountSeen = count;
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this] { Convert(); });
  }

  // Gives the probe what a 5-second 44.1 kHz stereo WAV would show.
  void KnowWav(const std::string& path, std::int64_t size = 882044) {
    FakeProbe::File file;
    file.formatShortName = "wav";
    file.fileSize = size;
    file.durationUs = 5'000'000;
    file.audio.BitRate = 1'411'200;
    file.audio.Channels = 2;
    file.audio.SampleRate = 44100;
    file.audio.CodecText = "pcm_s16le(PCM signed 16-bit little-endian)";
    probe.files[path] = file;
  }

 private:
  void Convert() {
    const auto tasks = Tasks();
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const int task = int(i);
      Progress(task, 2'500'000, 5'000'000, 20'000);
      if (holdUntilStopped) continue;
      if (!failOutputContaining.empty() &&
          tasks[i].outputName.find(failOutputContaining) != std::string::npos) {
        Finish(task, false, failText);
      } else {
        WriteOutput(task, std::string(40'000 + 1000 * task, 'm'));
        Finish(task, true);
      }
    }
    if (!holdUntilStopped) Final();
  }

  std::thread worker_;
};

// A string stream whose text another thread may read at any time.
class SharedTextBuf : public std::stringbuf {
 public:
  std::string Text() {
    std::lock_guard guard(mutex_);
    return str();
  }
  void Clear() {
    std::lock_guard guard(mutex_);
    str("");
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard guard(mutex_);
    return std::stringbuf::xsputn(s, n);
  }
  int_type overflow(int_type c) override {
    std::lock_guard guard(mutex_);
    return std::stringbuf::overflow(c);
  }

 private:
  std::recursive_mutex mutex_;  // the base class calls overflow from xsputn
};

}  // namespace qnbtest
