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

int TCustomEncoder::AddTask(const TPathFileName& fileName, const TInputOptions* input) {
  CheckLibrariesLoaded();
  CheckNotWorking("AddTask");
  auto task = std::make_unique<TFFmpeg>(this);
  task->SetPreviewInterval(std::int64_t(previewInterval_) * 1000);
  task->SetProgressInterval(std::int64_t(progressInterval_) * 1000);
  TFFmpeg* raw = task.get();
  task->OnBeforeFindStreamInfo = [this, raw](TCustomFFmpegOpt&, AVFormatContext* context) {
    DispatchBeforeFindStreamInfo(*raw, context);
  };
  task->SetPreviewFlags((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0));
  CopyTaskSettings(*task, *this);
  TInputOptions record;
  if (input) record = *input;
  if (record.FileName.empty()) record.FileName = fileName;
  if (DeferOpening) {
    task->DeferInput(std::move(record));
    task->BeforeOpen = [this, raw](TPathFileName& outputFileName) {
      return DispatchTaskStart(*raw, outputFileName);
    };
  } else if (const int r = task->OpenInput(std::move(record)); r < 0) {
    LastError = task->LastErrorText;
    return r;
  }
  return AppendTask(std::move(task));
}

int TCustomEncoder::SetOutput(int index, const TPathFileName& fileName,
                              const TOutputOptions* output) {
  CheckNotWorking("SetOutput");
  auto* task = static_cast<TFFmpeg*>(tasks_.Get(index));
  if (task == nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "The task #%d had been released.", index);
    LastError = text;
    return -1;
  }
  CopyTaskSettings(*task, *this);
  TOutputOptions record;
  if (output) record = *output;
  if (record.FileName.empty()) record.FileName = fileName;
  if (record.AudioInputHook)
    task->AudioInputHook = [this, task](AVFrame* frame, int format, int channels, int rate,
                                        int size, std::int64_t pts) {
      DispatchAudioInputHook(*task, pts, frame, size, rate, channels, format);
    };
  if (record.AudioOutputHook)
    task->AudioOutputHook = [this, task](AVFrame* frame, int format, int channels, int rate,
                                         int size, std::int64_t pts) {
      DispatchAudioOutputHook(*task, pts, frame, size, rate, channels, format);
    };
  if (DeferOpening) {
    task->DeferOutput(std::move(record));
    return 0;
  }
  const int r = task->OpenOutput(std::move(record));
  if (r < 0) LastError = task->LastErrorText;
  return r;
}

}  // namespace qnb
