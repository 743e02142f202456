// An engine wired to the real encoder component, converting real files in a
// temporary folder. Events arrive on the encoder's threads (no application
// object), as in a program without a main event loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Fixtures.h"
#include "engine/ComprEngine.h"
#include "engine/FFEncoderPort.h"
#include "media/component/FFDecode.h"

namespace qnbtest {

class EngineEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<qnb::TComprEngine>((dir / "program").string() + "/",
                                                 std::make_unique<qnb::TFFEncoderPort>());
    engine->SetCodecMap(qnb::DefaultCodecMapLines());
  }
  void TearDown() override { engine.reset(); }

  // Copies a fixture into the test's folder under a new name and adds it.
  std::string AddCopy(const fs::path& fixture, const std::string& name) {
    const fs::path copy = dir / name;
    fs::copy_file(fixture, copy, fs::copy_options::overwrite_existing);
    engine->AddFile(copy.string());
    return copy.string();
  }

  // Requests a run the way the main window does and waits until it has ended.
  bool RunAndWait(int target, const qnb::TComprParams& params,
                  const qnb::TBatchProcOptions& naming = {}, const qnb::TRunOptions& options = {}) {
    Request(target, params, naming, options);
    return WaitUntil([](const qnb::TEngineSnapshot& s) { return !s.Running && !s.StartPending; });
  }
  void Request(int target, const qnb::TComprParams& params,
               const qnb::TBatchProcOptions& naming = {}, const qnb::TRunOptions& options = {}) {
    engine->ApplySettings(params);
    EXPECT_TRUE(engine->RequestStart(target, naming, options));
  }
  // Polls the engine's snapshot; false after a minute.
  bool WaitUntil(const std::function<bool(const qnb::TEngineSnapshot&)>& done) {
    for (int i = 0; i < 6000; ++i) {
      if (done(engine->Snapshot())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  qnb::TEngineSnapshot View() const { return engine->Snapshot(); }
  qnb::TFileItem Job(int i) { return engine->Snapshot().Jobs.at(std::size_t(i)); }

  // The job of a source by its file name, wherever the list holds it.
  qnb::TFileItem JobOf(const std::string& name) {
    for (const qnb::TFileItem& job : engine->Snapshot().Jobs)
      if (fs::path(job.SourceFile).filename() == name) return job;
    ADD_FAILURE() << "no job for " << name;
    return {};
  }

  // Files in the test's folder whose names begin with a dot.
  int HiddenFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().front() == '.') ++n;
    return n;
  }

  TempDir dir;
  std::unique_ptr<qnb::TComprEngine> engine;
};

// What an independent decoder component says about a result file.
struct ResultLook {
  bool opened = false;
  std::string format;
  std::int64_t durationMs = 0;
  int channels = 0, sampleRate = 0;
};

inline ResultLook LookAt(const std::string& file) {
  ResultLook r;
  qnb::TFFDecoder decoder;
  if (!decoder.LoadFile(file)) return r;
  r.opened = true;
  r.format = decoder.FormatShortName();
  r.durationMs = decoder.GetFileStreamInfo().Duration / 1000;
  const qnb::TAudioStreamInfo a = decoder.GetAudioStreamInfo(-1);
  r.channels = a.Channels;
  r.sampleRate = a.SampleRate;
  return r;
}

}  // namespace qnbtest
