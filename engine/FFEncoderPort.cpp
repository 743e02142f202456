#include "engine/FFEncoderPort.h"

#include "media/component/FFEncoderQuery.h"
#include "media/component/FFLogFile.h"

namespace qnb {

TFFEncoderPort::TFFEncoderPort() : probe_(encoder_.Decoder()) {
  encoder_.DeferOpening = true;
  // The engine's handlers take its own lock and touch no widget: a
  // conversion never waits for a busy main thread to deliver an event.
  encoder_.TriggerEventInMainThread = false;
}

TFFEncoderPort::~TFFEncoderPort() {
  // No task may report to handlers that are going away.
  encoder_.Stop(true);
  encoder_.SetOnProgress({});
  encoder_.SetOnTerminate({});
  encoder_.SetOnTaskStart({});
}

// A library missing from the folder is taken from the system.
void TFFEncoderPort::LogError(const std::string& text) { LogOwnerError(text); }

bool TFFEncoderPort::LoadLibraries(const std::string& folder) {
  return encoder_.LoadLibraries(folder);
}

int TFFEncoderPort::AddTask(const TPathFileName& fileName, const TInputOptions& input) {
  return encoder_.AddTask(fileName, &input);
}

int TFFEncoderPort::SetOutput(int task, const TPathFileName& fileName,
                              const TOutputOptions& output) {
  return encoder_.SetOutput(task, fileName, &output);
}

bool TFFEncoderPort::EncoderExists(const std::string& name) const {
  return LibraryHasEncoder(name);
}

bool TFFEncoderPort::EncoderAccepts(const std::string& encoder, int rate, int channels,
                                    std::int64_t bitRate) const {
  // Without the libraries every shape counts as taken; that is no answer to keep.
  if (!LibrariesLoaded()) return LibraryEncoderAccepts(encoder, rate, channels, bitRate);
  const auto key = std::make_tuple(encoder, rate, channels, bitRate);
  {
    const std::lock_guard lock(answersLock_);
    if (const auto found = answers_.find(key); found != answers_.end()) return found->second;
  }
  const bool accepted = LibraryEncoderAccepts(encoder, rate, channels, bitRate);
  const std::lock_guard lock(answersLock_);
  answers_.emplace(key, accepted);
  return accepted;
}

void TFFEncoderPort::SetOnProgress(TProgressHandler handler) {
  if (!handler) {
    encoder_.SetOnProgress({});
    return;
  }
  encoder_.SetOnProgress(
      [handler = std::move(handler)](TCustomEncoder*, PProgressInfo info) { handler(*info); });
}

void TFFEncoderPort::SetOnTerminate(TTerminateHandler handler) {
  if (!handler) {
    encoder_.SetOnTerminate({});
    return;
  }
  encoder_.SetOnTerminate([handler = std::move(handler)](
                              TCustomEncoder*, const TTerminateInfo& info) { handler(info); });
}

void TFFEncoderPort::SetOnTaskStart(TTaskStartHandler handler) {
  if (!handler) {
    encoder_.SetOnTaskStart({});
    return;
  }
  encoder_.SetOnTaskStart([handler = std::move(handler)](
                              TCustomEncoder*, int task, TInputOptions& input,
                              TOutputOptions& output) { return handler(task, input, output); });
}

}  // namespace qnb
