// The core object: construction, codec registries, option hooks it answers.
#include "media/core/FFmpeg.h"

#include <algorithm>

#include "media/base/FFLog.h"
#include "media/core/FFmpegRecords.h"
#include "media/loader/FFApi.h"

namespace qnb {

std::mutex& CodecListLock() {
  static std::mutex lock;
  return lock;
}

template <class TRec>
void TCodecRegistry<TRec>::Insert(TRec* rec) {
  std::lock_guard guard(CodecListLock());
  list_.insert(list_.begin(), rec);
}

template <class TRec>
void TCodecRegistry<TRec>::Remove(TRec* rec) {
  std::lock_guard guard(CodecListLock());
  auto it = std::find(list_.begin(), list_.end(), rec);
  if (it != list_.end()) list_.erase(it);
}

template <class TRec>
bool TCodecRegistry<TRec>::Contains(const TRec* rec) const {
  std::lock_guard guard(CodecListLock());
  return std::find(list_.begin(), list_.end(), rec) != list_.end();
}

template <class TRec>
void TCodecRegistry<TRec>::Release(const std::function<void(TRec&)>& release) {
  std::lock_guard guard(CodecListLock());
  for (TRec* rec : list_) release(*rec);
  list_.clear();
}

template class TCodecRegistry<TInputStreamRec>;
template class TCodecRegistry<TOutputStreamRec>;

TCustomFFmpeg::TCustomFFmpeg() { WatchStopFlag(&StopFlag()); }

TCustomFFmpeg::~TCustomFFmpeg() {
  // Stops and joins the run, then releases everything, before any member goes.
  Shutdown();
}

}  // namespace qnb
