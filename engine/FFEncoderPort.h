// The engine's port over the real encoder component: the program's way to
// build a working engine,
//   TComprEngine engine(lock, programFolder, std::make_unique<TFFEncoderPort>());
//
// Owns its TFFEncoder and the probe port over the encoder's decoder. Tasks
// open their files when they start, so a run of any length holds only the
// files of its running tasks. Events reach the handlers on the encoder's
// threads (progress and task starts on the conversion threads, ends on its
// delivery queue's), never through the main thread, so a busy window never
// holds up a conversion. Same threading as TEncoderPort otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "engine/DecoderProbe.h"
#include "engine/EncoderPort.h"
#include "media/component/FFEncode.h"
#include "media/component/FFLogFile.h"

namespace qnb {

class TFFEncoderPort : public TEncoderPort {
 public:
  TFFEncoderPort();
  ~TFFEncoderPort() override;

  bool LoadLibraries(const std::string& folder) override;
  bool LibrariesLoaded() const override { return encoder_.LibrariesLoaded(); }
  std::string LastError() const override { return encoder_.LastError; }
  void LogError(const std::string& text) override;
  void LogInfo(const std::string& text) override { LogOwnerInfo(text); }

  int AddTask(const TPathFileName& fileName, const TInputOptions& input) override;
  int SetOutput(int task, const TPathFileName& fileName, const TOutputOptions& output) override;
  void RemoveTask(int task) override { encoder_.RemoveTask(task); }
  void ClearTasks() override { encoder_.ClearTasks(); }
  void StartTask(int count) override { encoder_.StartTask(count); }
  void Pause() override { encoder_.Pause(); }
  void Resume() override { encoder_.Resume(); }
  void Stop(bool wait) override { encoder_.Stop(wait); }
  bool Working() const override { return encoder_.Working(); }

  void SetProgressInterval(int milliseconds) override {
    encoder_.SetProgressInterval(milliseconds);
  }
  void SetOnProgress(TProgressHandler handler) override;
  void SetOnTerminate(TTerminateHandler handler) override;
  void SetOnTaskStart(TTaskStartHandler handler) override;

  TLoudnessFigures MeasureLoudness(const TPathFileName& fileName, const TLoudnessRequest& request,
                                   const std::atomic<bool>* stop,
                                   const TMeasureProgress& progress) override {
    return qnb::MeasureLoudness(fileName, request, stop, progress);
  }

  TProbePort& Probe() override { return probe_; }
  std::unique_ptr<TProbePort> NewProbe() override { return std::make_unique<TOwnDecoderProbe>(); }

  bool EncoderExists(const std::string& name) const override;
  bool EncoderAccepts(const std::string& encoder, int rate, int channels,
                      std::int64_t bitRate) const override;

  TFFEncoder& Encoder() { return encoder_; }

 private:
  TFFEncoder encoder_;
  TDecoderProbe probe_;
  // What the encoders took, asked again for every size estimate: opening an
  // encoder costs, and the answers stay while the libraries are loaded.
  mutable std::mutex answersLock_;
  mutable std::map<std::tuple<std::string, int, int, std::int64_t>, bool> answers_;
};

}  // namespace qnb
