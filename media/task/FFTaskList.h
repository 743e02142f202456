// The encoder component's ordered list of conversion tasks.
//
// Owns its tasks. A slot may be empty after its task was destroyed elsewhere
// (the task's owner-removal callback empties it); indices stay stable then.
// Called by the component's owner thread; while tasks run, the list is only
// read (conversion threads look up their own index).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/task/FFmpegTask.h"

namespace qnb {

class TFFmpegList {
 public:
  TFFmpegList() = default;
  ~TFFmpegList();
  TFFmpegList(const TFFmpegList&) = delete;
  TFFmpegList& operator=(const TFFmpegList&) = delete;

  // Appends and takes ownership; returns the new index.
  int Add(std::unique_ptr<TConversionTask> task);
  // Appends an empty slot, for a task made when it starts (Fill).
  int AddEmpty();
  // Puts the task into the empty slot and takes ownership.
  void Fill(int index, std::unique_ptr<TConversionTask> task);
  // Destroys the task and empties its slot; the indices stay.
  void Release(int index);
  // Destroys every task and empties the list.
  void Clear();
  // Destroys the task and removes its slot; later indices move down by one.
  void Delete(int index);
  TConversionTask* Get(int index) const;
  int IndexOf(const TConversionTask* task) const;
  int Count() const;

  // Broadcasts to every non-empty slot.
  void Pause();
  void Resume();
  void Cancel(bool wait);
  void SetPreviewFlags(int flags);
  void SetPreviewInterval(std::int64_t microseconds);
  void SetProgressInterval(std::int64_t microseconds);
  void SetReadTimeout(int milliseconds);
  void SetWriteTimeout(int milliseconds);

 private:
  template <typename F>
  void ForEach(F f) const;
  // Destroys a task outside the list lock (its threads may look up indices).
  static void Destroy(TConversionTask* task);
  TConversionTask* Adopt(std::unique_ptr<TConversionTask> task);

  mutable std::mutex mutex_;
  std::vector<TConversionTask*> slots_;
};

}  // namespace qnb
