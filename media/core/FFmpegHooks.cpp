// The taps of a run on its pictures: the video hooks (a bitmap the owner may
// edit), the frame hooks (the picture itself) and the -vhook plug-ins, with
// the options that set them up.
#include <exception>
#include <stdexcept>

#include "common/StrFormat.h"
#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFApi.h"

namespace qnb {

TPictureHeader LayoutHeader(const TFormatConverter& converter) {
  TPictureHeader header = converter.Header();
  header.bitsPerPixel = converter.BitsPixel();
  return header;
}

int TCustomFFmpeg::AddFrameHook(TFileOptions*, const std::string&, const std::string& arg) {
  const std::vector<std::string> words = SplitFrameHookText(arg);
  if (words.size() > MaxFrameHookWords)
    RaiseFatal(Format("Failed to add video hook function: %s (more than %d words)", arg.c_str(),
                      int(MaxFrameHookWords)));
  if (frameHooks_.Add(words, this) < 0) RaiseFatal("Failed to add video hook function: " + arg);
  vhookUsed_ = true;
  return 0;
}

int TCustomFFmpeg::SetVideoHookBitsPixel(TFileOptions*, const std::string&,
                                         const std::string& arg) {
  std::size_t used = 0;
  int bits = 0;
  try {
    bits = std::stoi(arg, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != arg.size() || !SetHookBitsPixel(bits)) {
    GetLogger().Log(this, llError, "Invalid BitsPixel " + arg + " (8, 15, 16, 24 or 32)");
    return AVERROR(EINVAL);
  }
  return 0;
}

bool TCustomFFmpeg::SetHookBitsPixel(int bits) {
  try {
    hookConverter_.SetBitsPixel(bits);
    previewConverter_.SetBitsPixel(bits);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

bool TCustomFFmpeg::AnyVideoHook() const { return VideoInputHook || VideoOutputHook; }
bool TCustomFFmpeg::AnyFrameHook() const { return FrameInputHook || FrameOutputHook || vhookUsed_; }
bool TCustomFFmpeg::AnyInputHook() const {
  return VideoInputHook || FrameInputHook || !frameHooks_.Empty();
}

bool TCustomFFmpeg::MakeWritable(AVFrame* frame) {
  const int ret = ff::av_frame_make_writable(frame);
  if (ret >= 0) return true;
  GetLogger().Log(this, llError, ErrorText("hook buf malloc error.", ret));
  return false;
}

void TCustomFFmpeg::RunInputHooks(AVFrame* frame, std::int64_t pts) {
  if (!AnyInputHook()) return;
  if (!MakeWritable(frame)) return;
  RunVideoHook(VideoInputHook, frame, pts);
  RunFrameHook(FrameInputHook, frame, pts);
  frameHooks_.Process(frame, pts);
}

void TCustomFFmpeg::RunOutputHooks(AVFrame* frame, std::int64_t pts) {
  if (!VideoOutputHook && !FrameOutputHook) return;
  if (!MakeWritable(frame)) return;
  RunVideoHook(VideoOutputHook, frame, pts);
  RunFrameHook(FrameOutputHook, frame, pts);
}

// A failing conversion or a throwing handler never ends the run: the
// conversion disables the hook, an exception only keeps the picture as it was.
void TCustomFFmpeg::RunVideoHook(TVideoHook& hook, AVFrame* frame, std::int64_t pts) {
  if (!hook) return;
  if (!hookConverter_.PictureToBitmap(frame)) {
    GetLogger().Log(this, llError, hookConverter_.LastError());
    hook = nullptr;
    return;
  }
  bool update = true;
  bool stop = false;
  try {
    hook(LayoutHeader(hookConverter_), pts, update, stop);
  } catch (const std::exception& e) {
    GetLogger().Log(this, llError, std::string("Error occurs VideoHook event: ") + e.what());
    update = false;
  } catch (...) {
    GetLogger().Log(this, llError, "Error occurs VideoHook event: unknown exception");
    update = false;
  }
  if (update && !hookConverter_.BitmapToPicture(frame)) {
    GetLogger().Log(this, llError, hookConverter_.LastError());
    stop = true;
  }
  if (stop) hook = nullptr;
}

void TCustomFFmpeg::RunFrameHook(const TFrameHook& hook, AVFrame* frame, std::int64_t pts) {
  if (hook) hook(frame, frame->width, frame->height, frame->format, pts);
}

}  // namespace qnb
