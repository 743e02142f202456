// Records exchanged with the encoder component: one input and one output of a
// conversion task, and the payloads of its progress and termination events.
// Plain values, copied freely; no library types, so every layer may use them.
#pragma once

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "media/base/FFFailureKind.h"

namespace qnb {

// File names are UTF-8 paths with "/" separators.
using TPathFileName = std::string;

// One input file of a task.
struct TInputOptions {
  TPathFileName FileName;  // empty: AddTask's file-name argument is used
  std::string Options;     // input option string
  std::string Presets;     // key=value lines
};

// One output file of a task.
struct TOutputOptions {
  TPathFileName FileName;  // empty: SetOutput's file-name argument is used
  std::string Options;     // output option string
  std::string Presets;
  bool AudioInputHook = false;
  bool AudioOutputHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  std::uint32_t HookBitsPerPixel = 32;
  bool FrameInputHook = false;
  bool FrameOutputHook = false;
  bool Join = false;  // join all inputs of the task into this output
  // After a successful run, decode this output completely; a decoding error
  // or a duration that differs from the audio encoded fails the run with
  // "Result check failed: ..." (media/component/FFResultCheck.h).
  bool CheckByDecoding = false;
  // With CheckByDecoding: the integrated loudness (LUFS) the result must
  // measure within 1 LU, unless a limiter held it below (LoudnessLimited);
  // NaN: no such check.
  double CheckLoudness = std::numeric_limits<double>::quiet_NaN();
  bool LoudnessLimited = false;

  void Reset() { *this = TOutputOptions(); }
};

// Payload of OnProgress.
struct TProgressInfo {
  std::int32_t TaskIndex = 0;
  std::int32_t FileIndex = 0;     // join segment; -1 in a task's final report
  std::int32_t FrameNumber = -1;  // video frames written; -1 without video
  std::int32_t FPS = -1;
  float Quality = -1;
  float BitRate = -1;                // kbit/s so far; -1 when unknown
  std::int64_t CurrentSize = 0;      // bytes written so far
  std::int64_t CurrentDuration = 0;  // microseconds written
  std::int64_t TotalDuration = 0;    // microseconds expected
};

// A picture as rows of pixels, top row first, each row padded to 4 bytes:
// BGRA at 32 bits per pixel, BGR at 24, little-endian BGR565 at 16, BGR555
// at 15 (2 bytes a pixel), BGR233 at 8. Pixels belong to the caller.
struct TBitmap {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BytesPerRow = 0;
  std::int32_t BitsPerPixel = 0;
  std::uint8_t* Pixels = nullptr;
};

// A picture's time in microseconds when it has none.
constexpr std::int64_t NoPictureTime = INT64_MIN;

// Payload of OnVideoInputHook and OnVideoOutputHook. The handler may edit
// the bitmap in place; with Update left set, the edit goes back into the
// picture. Setting StopHook ends the calls of that hook for the task.
struct THookInfo {
  std::int32_t TaskIndex = 0;
  TBitmap Bitmap;
  std::int64_t PTS = NoPictureTime;  // microseconds
  bool Update = true;
  bool StopHook = false;
};

// Payload of OnFrameInputHook and OnFrameOutputHook: the library's own
// picture (an AVFrame), writable, with its shape; edits stay in the picture.
struct TFrameHookInfo {
  std::int32_t TaskIndex = 0;
  void* Picture = nullptr;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t PixelFormat = -1;     // AVPixelFormat
  std::int64_t PTS = NoPictureTime;  // microseconds
};

// Payload of OnPreviewBitmap: an output picture, valid during the call.
struct TPreviewInfo {
  std::int32_t TaskIndex = 0;
  TBitmap Bitmap;
  std::int64_t PTS = NoPictureTime;  // microseconds
};

// Payload of OnTerminate; TaskIndex -1 marks the final event after all tasks.
struct TTerminateInfo {
  std::int32_t TaskIndex = -1;
  bool Succeeded = false;
  bool ErrorRaised = false;
  std::string ErrorMessage;
  TFailureKind Failure = TFailureKind::None;  // of the error raised
  // Of a run that ended: microseconds of audio in its result (-1 when
  // unknown), and a remark on it, such as a damaged source (empty when none).
  std::int64_t ResultDuration = -1;
  std::string Notice;
};

}  // namespace qnb
