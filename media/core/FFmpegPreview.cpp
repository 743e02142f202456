// The periodic preview of a run's encoded pictures: a bitmap handed to the
// owner's callback, or shown in a preview window that the owner's sink makes.
#include "media/base/FFLog.h"
#include "media/core/FFmpeg.h"

namespace qnb {

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

namespace {

constexpr int kPreviewWindow = 1;
constexpr int kPreviewBitmap = 2;

TBitmap BitmapOf(const TPictureHeader& h) {
  return TBitmap{h.width, h.height, h.bytesPerRow, h.bitsPerPixel, h.pixels};
}

}  // namespace

void TCustomFFmpeg::SetPreviewFlags(int flags) {
  previewRequest_ = flags;
  previewFlagsChanged_ = true;
}

void TCustomFFmpeg::SetPreviewInterval(std::int64_t microseconds) {
  previewInterval_ = microseconds;
}

void TCustomFFmpeg::ApplyPreviewFlags() {
  if (!previewFlagsChanged_.exchange(false)) return;
  previewFlags_ = previewRequest_;
  if (!(previewFlags_ & kPreviewWindow)) previewSink_.reset();
}

void TCustomFFmpeg::DeliverPreview(const AVFrame* frame, std::int64_t pts) {
  std::lock_guard lock(PreviewLock());
  ApplyPreviewFlags();
  const bool toHook = (previewFlags_ & kPreviewBitmap) && PreviewBitmapHook;
  const bool toWindow = (previewFlags_ & kPreviewWindow) && PreviewSinks;
  if (!toHook && !toWindow) return;
  const std::int64_t now = Clock();
  if (lastPreview_ >= 0 && now - lastPreview_ <= previewInterval_) return;
  lastPreview_ = now;
  if (!previewConverter_.PictureToBitmap(frame)) {
    GetLogger().Log(this, llError, previewConverter_.LastError());
    previewFlags_ &= toHook ? ~kPreviewBitmap : ~kPreviewWindow;
    return;
  }
  if (toHook)
    PreviewBitmapHook(LayoutHeader(previewConverter_), pts);
  else
    ShowInPreviewWindow(pts);
}

// A window the user closed ends the window preview of this task.
void TCustomFFmpeg::ShowInPreviewWindow(std::int64_t pts) {
  if (!previewSink_) previewSink_ = PreviewSinks();
  if (previewSink_ && previewSink_->Show(BitmapOf(LayoutHeader(previewConverter_)), pts)) return;
  previewFlags_ &= ~kPreviewWindow;
  previewSink_.reset();
}

void TCustomFFmpeg::EndPreview() {
  std::lock_guard lock(PreviewLock());
  previewSink_.reset();
  lastPreview_ = -1;
}

}  // namespace qnb
