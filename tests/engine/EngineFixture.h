// An engine wired to the encoder test double, with a hand-driven clock and
// source files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "ChangeWatch.h"
#include "FakeEncoderPort.h"
#include "Fixtures.h"
#include "engine/ComprEngine.h"

namespace qnbtest {

// Waits (bounded) until the engine's snapshot satisfies the condition.
template <typename F>
bool SnapshotBecomes(qnb::TComprEngine& engine, F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition(engine.Snapshot(false))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = std::make_unique<FakeEncoderPort>();
    fake = port.get();
    engine = std::make_unique<qnb::TComprEngine>(lock, "/opt/quenbrel/", std::move(port),
                                                 [this] { return tick.load(); });
    qnb::TWriteLock write(lock);
    engine->CodecMap.AddLines(qnb::DefaultCodecMapLines());
  }
  void TearDown() override { engine.reset(); }

  std::string Src(const std::string& name) const { return (dir / name).string(); }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Adds a source file as a job and gives it the values a successful probe would.
  int AddProbed(const std::string& name, int durationSec = 60, const std::string& format = "WAV",
                const std::string& codec = "PCM_S16LE") {
    const std::string path = Src(name);
    WriteFile(path, "source:" + name);
    engine->AddFile(path);
    qnb::TWriteLock write(lock);
    const int index = int(engine->Jobs.size()) - 1;
    qnb::TFileItem& job = engine->Jobs.back();
    EXPECT_EQ(job.SourceFile, path);
    job.Probed = true;
    job.State = qnb::jsOpen;
    job.Comment.clear();
    job.FormatName = format;
    job.AudioCodecName = codec;
    job.DurationSec = durationSec;
    job.DurationMs = durationSec * 1000;
    job.SourceSize = std::int64_t(name.size()) + 7;
    job.Channels = 2;
    job.SampleRate = 44100;
    job.AudioKbps = 1411;
    return index;
  }

  qnb::TComprParams Mp3(int kbps = 128) {
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = kbps;
    return p;
  }

  // Sets the settings, naming and run choices, and sets up a run the way the
  // engine thread would.
  void Run(int target, const qnb::TComprParams& params, const qnb::TBatchProcOptions& naming = {},
           const qnb::TRunOptions& options = {}) {
    qnb::TWriteLock write(lock);
    engine->SetSettings(params);
    engine->NamingOptions = naming;
    engine->RunOptions = options;
    engine->RunTarget = target;
    engine->RunJobs();
  }

  // Lets the double report the task as converted, writing its output first.
  void Succeed(int task, const std::string& bytes = "encoded") {
    fake->WriteOutput(task, bytes);
    fake->Finish(task, true);
  }

  template <typename F>
  auto Read(F f) {
    qnb::TReadLock read(lock);
    return f(*engine);
  }

  const qnb::TFileItem& Job(int i) const { return engine->Jobs.at(std::size_t(i)); }

  TempDir dir;
  qnb::TMultiReadExclusiveWriteSynchronizer lock;
  std::atomic<std::int64_t> tick{1'000'000};
  FakeEncoderPort* fake = nullptr;
  std::unique_ptr<qnb::TComprEngine> engine;
};

}  // namespace qnbtest
