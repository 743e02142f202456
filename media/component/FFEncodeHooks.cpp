// The encoder component's taps on its tasks' pictures: the video and frame
// hooks of the outputs that ask for them, and the preview pictures.
#include "media/component/FFEncode.h"
#include "media/component/FFEncodeTask.h"

namespace qnb {

namespace {

TBitmap BitmapOf(const TPictureHeader& h) {
  return TBitmap{h.width, h.height, h.bytesPerRow, h.bitsPerPixel, h.pixels};
}

}  // namespace

bool ValidHookBitsPerPixel(std::uint32_t bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

void TCustomEncoder::AttachVideoHooks(TFFmpeg& task, const TOutputOptions& record) {
  TFFmpeg* raw = &task;
  // Each tap calls the owner's handler of its event.
  auto videoHook = [this, raw](const TEncVideoHookEvent TCustomEncoder::*event) {
    return [this, raw, event](const TPictureHeader& bitmap, std::int64_t pts, bool& update,
                              bool& stop) {
      THookInfo info;
      info.Bitmap = BitmapOf(bitmap);
      info.PTS = pts;
      DispatchVideoHook(event, *raw, info);
      update = info.Update;
      stop = info.StopHook;
    };
  };
  auto frameHook = [this, raw](const TEncFrameHookEvent TCustomEncoder::*event) {
    return
        [this, raw, event](AVFrame* picture, int width, int height, int format, std::int64_t pts) {
          TFrameHookInfo info{0, picture, width, height, format, pts};
          DispatchFrameHook(event, *raw, info);
        };
  };
  if (record.VideoInputHook) task.VideoInputHook = videoHook(&TCustomEncoder::onVideoInputHook_);
  if (record.VideoOutputHook) task.VideoOutputHook = videoHook(&TCustomEncoder::onVideoOutputHook_);
  if (record.FrameInputHook) task.FrameInputHook = frameHook(&TCustomEncoder::onFrameInputHook_);
  if (record.FrameOutputHook) task.FrameOutputHook = frameHook(&TCustomEncoder::onFrameOutputHook_);
  task.SetHookBitsPixel(int(record.HookBitsPerPixel));
}

void TCustomEncoder::AttachPreview(TFFmpeg& task) {
  TFFmpeg* raw = &task;
  task.PreviewBitmapHook = [this, raw](const TPictureHeader& bitmap, std::int64_t pts) {
    DispatchPreviewBitmap(*raw, BitmapOf(bitmap), pts);
  };
  task.PreviewSinks = [this]() -> std::unique_ptr<TPreviewSink> {
    TPreviewSinkFactory factory;
    {
      std::lock_guard events(eventsLock_);
      factory = previewSinks_;
    }
    return factory ? factory() : nullptr;
  };
}

void TCustomEncoder::DispatchVideoHook(const TEncVideoHookEvent TCustomEncoder::*member,
                                       TConversionTask& task, THookInfo& info) {
  std::lock_guard lock(videoHookLock_);
  TEncVideoHookEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = this->*member;
  }
  // Nothing to put back when nobody looked.
  info.Update = bool(handler);
  if (!handler) return;
  info.TaskIndex = tasks_.IndexOf(&task);
  handler(this, &info);
}

void TCustomEncoder::DispatchFrameHook(const TEncFrameHookEvent TCustomEncoder::*member,
                                       TConversionTask& task, TFrameHookInfo& info) {
  std::lock_guard lock(frameHookLock_);
  TEncFrameHookEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = this->*member;
  }
  if (!handler) return;
  info.TaskIndex = tasks_.IndexOf(&task);
  handler(this, &info);
}

void TCustomEncoder::DispatchPreviewBitmap(TConversionTask& task, const TBitmap& bitmap,
                                           std::int64_t pts) {
  TEncPreviewBitmapEvent handler;
  {
    std::lock_guard events(eventsLock_);
    handler = onPreviewBitmap_;
  }
  if (!handler) return;
  std::lock_guard lock(previewLock_);
  previewInfo_.TaskIndex = tasks_.IndexOf(&task);
  previewInfo_.Bitmap = bitmap;
  previewInfo_.PTS = pts;
  Deliver([this, &handler] { handler(this, previewInfo_); });
}

void TCustomEncoder::SetOnVideoInputHook(TEncVideoHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onVideoInputHook_ = std::move(handler);
}
void TCustomEncoder::SetOnVideoOutputHook(TEncVideoHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onVideoOutputHook_ = std::move(handler);
}
void TCustomEncoder::SetOnFrameInputHook(TEncFrameHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onFrameInputHook_ = std::move(handler);
}
void TCustomEncoder::SetOnFrameOutputHook(TEncFrameHookEvent handler) {
  std::lock_guard lock(eventsLock_);
  onFrameOutputHook_ = std::move(handler);
}
void TCustomEncoder::SetOnPreviewBitmap(TEncPreviewBitmapEvent handler) {
  std::lock_guard lock(eventsLock_);
  onPreviewBitmap_ = std::move(handler);
}
void TCustomEncoder::SetPreviewSinkFactory(TPreviewSinkFactory factory) {
  std::lock_guard lock(eventsLock_);
  previewSinks_ = std::move(factory);
}

}  // namespace qnb
