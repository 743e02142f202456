// Creating the encoder component's tasks: opening a task's input and its
// outputs from their descriptions through the option layer.
#include <cstdio>
#include <exception>

#include "common/AsciiText.h"
#include "media/component/FFEncode.h"
#include "media/component/FFEncodeTask.h"

namespace qnb {

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void CopyTaskSettings(TFFmpeg& task, const TCustomEncoder& encoder) {
  task.LastErrorText.clear();
  task.StrictOptions = encoder.StrictOptions;
  task.ReadTimeout = encoder.ReadTimeout();
  task.WriteTimeout = encoder.WriteTimeout();
}

}  // namespace

std::string CanonicalHookSwitches(const std::string& options) {
  static const char* const switches[] = {"AudioInputHook",
                                         "AudioOutputHook",
                                         "VideoInputHook",
                                         "VideoOutputHook",
                                         "FrameInputHook",
                                         "FrameOutputHook",
                                         "Join"};
  std::string s = " " + options + " ";
  for (const char* name : switches) {
    const std::string word = std::string(" -") + name + " ";
    // The blank after a switch may start the next one.
    for (std::size_t pos = 0; pos + word.size() <= s.size(); ++pos)
      if (SameAsciiIgnoringCase(std::string_view(s).substr(pos, word.size()), word)) {
        s.replace(pos, word.size(), word);
        pos += word.size() - 2;
      }
  }
  return Trim(s);
}

std::unique_ptr<TFFmpeg> TCustomEncoder::NewTask() {
  auto task = std::make_unique<TFFmpeg>(this);
  task->SetPreviewInterval(std::int64_t(previewInterval_) * 1000);
  task->SetProgressInterval(std::int64_t(progressInterval_) * 1000);
  TFFmpeg* raw = task.get();
  task->OnBeforeFindStreamInfo = [this, raw](TCustomFFmpegOpt&, AVFormatContext* context) {
    DispatchBeforeFindStreamInfo(*raw, context);
  };
  task->SetPreviewFlags((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0));
  AttachPreview(*task);
  CopyTaskSettings(*task, *this);
  return task;
}

void TCustomEncoder::AttachOutputHooks(TFFmpeg& task, const TOutputOptions& record) {
  TFFmpeg* raw = &task;
  if (record.AudioInputHook)
    task.AudioInputHook = [this, raw](AVFrame* frame, int format, int channels, int rate, int size,
                                      std::int64_t pts) {
      DispatchAudioInputHook(*raw, pts, frame, size, rate, channels, format);
    };
  if (record.AudioOutputHook)
    task.AudioOutputHook = [this, raw](AVFrame* frame, int format, int channels, int rate, int size,
                                       std::int64_t pts) {
      DispatchAudioOutputHook(*raw, pts, frame, size, rate, channels, format);
    };
  AttachVideoHooks(task, record);
}

int TCustomEncoder::AddTask(const TPathFileName& fileName, const TInputOptions* input) {
  CheckLibrariesLoaded();
  CheckNotWorking("AddTask");
  TInputOptions record;
  if (input) record = *input;
  if (record.FileName.empty()) record.FileName = fileName;
  if (DeferOpening) {
    // Only the description waits: the task is made when it starts.
    auto waiting = std::make_unique<TWaitingTask>();
    waiting->Input = std::move(record);
    std::lock_guard lock(terminateLock_);
    const int index = tasks_.AddEmpty();
    if (index >= int(waiting_.size())) waiting_.resize(std::size_t(index) + 1);
    waiting_[std::size_t(index)] = std::move(waiting);
    return index;
  }
  auto task = NewTask();
  if (const int r = task->OpenInput(std::move(record)); r < 0) {
    LastError = task->LastErrorText;
    return r;
  }
  return AppendTask(std::move(task));
}

TConversionTask* TCustomEncoder::MakeWaitingTask(int index) {
  if (index < 0 || index >= int(waiting_.size()) || !waiting_[std::size_t(index)]) return nullptr;
  const std::unique_ptr<TWaitingTask> waiting = std::move(waiting_[std::size_t(index)]);
  auto task = NewTask();
  TFFmpeg* raw = task.get();
  task->DeferInput(std::move(waiting->Input));
  for (TOutputOptions& output : waiting->Outputs) {
    AttachOutputHooks(*task, output);
    task->DeferOutput(std::move(output));
  }
  task->BeforeOpen = [this, raw](TInputOptions& input, TOutputOptions& output) {
    return DispatchTaskStart(*raw, input, output);
  };
  WireTask(*task);
  tasks_.Fill(index, std::move(task));
  return raw;
}

int TCustomEncoder::SetOutput(int index, const TPathFileName& fileName,
                              const TOutputOptions* output) {
  CheckNotWorking("SetOutput");
  TOutputOptions record;
  if (output) record = *output;
  if (record.FileName.empty()) record.FileName = fileName;
  if (!ValidHookBitsPerPixel(record.HookBitsPerPixel)) {
    LastError = "Invalid HookBitsPerPixel " + std::to_string(record.HookBitsPerPixel) +
                " (8, 15, 16, 24 or 32)";
    return -1;
  }
  {
    std::lock_guard lock(terminateLock_);
    if (index >= 0 && index < int(waiting_.size()) && waiting_[std::size_t(index)]) {
      waiting_[std::size_t(index)]->Outputs.push_back(std::move(record));
      return 0;
    }
  }
  auto* task = static_cast<TFFmpeg*>(tasks_.Get(index));
  if (task == nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "The task #%d had been released.", index);
    LastError = text;
    return -1;
  }
  CopyTaskSettings(*task, *this);
  AttachOutputHooks(*task, record);
  if (DeferOpening) {
    task->DeferOutput(std::move(record));
    return 0;
  }
  const int r = task->OpenOutput(std::move(record));
  if (r < 0) LastError = task->LastErrorText;
  return r;
}

}  // namespace qnb
