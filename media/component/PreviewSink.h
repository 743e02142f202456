// Where a task's preview window shows its pictures. The media component has
// no window of its own: its owner installs a factory of sinks (the desktop
// build's makes a small tool window), and each task that previews makes one
// sink on its first preview picture and drops it when its preview ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/component/EncoderRecords.h"

namespace qnb {

class TPreviewSink {
 public:
  virtual ~TPreviewSink() = default;
  // Called on the task's conversion thread with an output picture and its
  // time in microseconds (NoPictureTime when unknown); copies what it keeps
  // before returning. False once the user has closed the window: the task's
  // preview window is then switched off.
  virtual bool Show(const TBitmap& bitmap, std::int64_t pts) = 0;
};

// Called on a conversion thread; may return null (no preview then).
using TPreviewSinkFactory = std::function<std::unique_ptr<TPreviewSink>()>;

}  // namespace qnb
