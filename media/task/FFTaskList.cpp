#include "media/task/FFTaskList.h"

#include <algorithm>
#include <stdexcept>

namespace qnb {

TFFmpegList::~TFFmpegList() { Clear(); }

TConversionTask* TFFmpegList::Adopt(std::unique_ptr<TConversionTask> task) {
  TConversionTask* raw = task.release();
  // Destroying a task elsewhere empties its slot.
  raw->OnOwnerRemoval = [this](TConversionTask& gone) {
    std::lock_guard lock(mutex_);
    std::replace(slots_.begin(), slots_.end(), &gone, static_cast<TConversionTask*>(nullptr));
  };
  return raw;
}

int TFFmpegList::Add(std::unique_ptr<TConversionTask> task) {
  TConversionTask* raw = Adopt(std::move(task));
  std::lock_guard lock(mutex_);
  slots_.push_back(raw);
  return static_cast<int>(slots_.size()) - 1;
}

int TFFmpegList::AddEmpty() {
  std::lock_guard lock(mutex_);
  slots_.push_back(nullptr);
  return static_cast<int>(slots_.size()) - 1;
}

void TFFmpegList::Fill(int index, std::unique_ptr<TConversionTask> task) {
  TConversionTask* raw = Adopt(std::move(task));
  {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < static_cast<int>(slots_.size()) && slots_[index] == nullptr) {
      slots_[index] = raw;
      return;
    }
  }
  Destroy(raw);
  throw std::out_of_range("No empty slot at " + std::to_string(index));
}

void TFFmpegList::Release(int index) {
  TConversionTask* task = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(slots_.size())) return;
    std::swap(task, slots_[index]);
  }
  Destroy(task);
}

void TFFmpegList::Destroy(TConversionTask* task) {
  if (task == nullptr) return;
  task->OnOwnerRemoval = nullptr;
  delete task;
}

void TFFmpegList::Clear() {
  std::vector<TConversionTask*> old;
  {
    std::lock_guard lock(mutex_);
    old = slots_;
  }
  // Destroy in list order while the slots still give the tasks' indices to
  // a termination report that is still on its way.
  for (TConversionTask* task : old) Destroy(task);
  std::lock_guard lock(mutex_);
  slots_.clear();
}

void TFFmpegList::Delete(int index) {
  TConversionTask* task = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(slots_.size()))
      throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    task = slots_[index];
  }
  Destroy(task);
  std::lock_guard lock(mutex_);
  slots_.erase(slots_.begin() + index);
}

TConversionTask* TFFmpegList::Get(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(slots_.size()))
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return slots_[index];
}

int TFFmpegList::IndexOf(const TConversionTask* task) const {
  std::lock_guard lock(mutex_);
  const auto it = std::find(slots_.begin(), slots_.end(), task);
  return it == slots_.end() ? -1 : static_cast<int>(it - slots_.begin());
}

int TFFmpegList::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(slots_.size());
}

template <typename F>
void TFFmpegList::ForEach(F f) const {
  std::vector<TConversionTask*> copy;
  {
    std::lock_guard lock(mutex_);
    copy = slots_;
  }
  for (TConversionTask* task : copy)
    if (task != nullptr) f(*task);
}

void TFFmpegList::Pause() {
  ForEach([](TConversionTask& t) { t.Pause(); });
}
void TFFmpegList::Resume() {
  ForEach([](TConversionTask& t) { t.Resume(); });
}
void TFFmpegList::Cancel(bool wait) {
  ForEach([wait](TConversionTask& t) { t.Cancel(wait); });
}
void TFFmpegList::SetPreviewFlags(int flags) {
  ForEach([flags](TConversionTask& t) { t.SetPreviewFlags(flags); });
}
void TFFmpegList::SetPreviewInterval(std::int64_t us) {
  ForEach([us](TConversionTask& t) { t.SetPreviewInterval(us); });
}
void TFFmpegList::SetProgressInterval(std::int64_t us) {
  ForEach([us](TConversionTask& t) { t.SetProgressInterval(us); });
}
void TFFmpegList::SetReadTimeout(int ms) {
  ForEach([ms](TConversionTask& t) { t.SetReadTimeout(ms); });
}
void TFFmpegList::SetWriteTimeout(int ms) {
  ForEach([ms](TConversionTask& t) { t.SetWriteTimeout(ms); });
}

}  // namespace qnb
