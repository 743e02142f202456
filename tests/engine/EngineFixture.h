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
    engine = std::make_unique<qnb::TComprEngine>("/opt/quenbrel/", std::move(port),
                                                 [this] { return tick.load(); });
    engine->SetCodecMap(qnb::DefaultCodecMapLines());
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

  // What the probe double says of a stereo 44.1 kHz source of this length,
  // format and codec.
  static FakeProbe::File Described(const std::string& name, int durationSec = 60,
                                   const std::string& format = "WAV",
                                   const std::string& codec = "PCM_S16LE") {
    FakeProbe::File file;
    file.formatShortName = format;
    file.fileSize = std::int64_t(name.size()) + 7;
    file.durationUs = std::int64_t(durationSec) * 1'000'000;
    file.audio.CodecText = codec;
    file.audio.Channels = 2;
    file.audio.SampleRate = 44100;
    file.audio.BitRate = 1'411'000;
    return file;
  }

  // Writes a source file and adds it as a job that the probe double describes.
  int AddDescribed(const std::string& name, const FakeProbe::File& file) {
    const std::string path = Src(name);
    WriteFile(path, "source:" + name);
    fake->probe.files[path] = file;
    engine->AddFile(path);
    const qnb::TEngineSnapshot s = engine->Snapshot();
    EXPECT_EQ(s.Jobs.back().SourceFile, path);
    EXPECT_TRUE(s.Jobs.back().Probed) << s.Jobs.back().Comment;
    return s.JobCount - 1;
  }

  int AddProbed(const std::string& name, int durationSec = 60, const std::string& format = "WAV",
                const std::string& codec = "PCM_S16LE") {
    return AddDescribed(name, Described(name, durationSec, format, codec));
  }

  qnb::TComprParams Mp3(int kbps = 128) {
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = kbps;
    return p;
  }

  // Applies the settings and asks for a run with these naming and run
  // choices; returns once the engine thread has set it up (its tasks
  // started, or the run ended without any). False when the run was refused.
  bool Run(int target, const qnb::TComprParams& params, const qnb::TBatchProcOptions& naming = {},
           const qnb::TRunOptions& options = {}) {
    engine->ApplySettings(params);
    if (!engine->RequestStart(target, naming, options)) return false;
    const bool setUp =
        SnapshotBecomes(*engine, [](const qnb::TEngineSnapshot& s) { return !s.StartPending; });
    EXPECT_TRUE(setUp) << "the run was not set up in time";
    return setUp;
  }

  // Lets the double report the task as converted, writing its output first.
  void Succeed(int task, const std::string& bytes = "encoded") {
    fake->WriteOutput(task, bytes);
    fake->Finish(task, true);
  }

  qnb::TEngineSnapshot View() const { return engine->Snapshot(); }
  qnb::TFileItem Job(int i) const { return engine->Snapshot().Jobs.at(std::size_t(i)); }

  TempDir dir;
  std::atomic<std::int64_t> tick{1'000'000};
  FakeEncoderPort* fake = nullptr;
  std::unique_ptr<qnb::TComprEngine> engine;
};

}  // namespace qnbtest
