#include "engine/SharedLock.h"

#include <stdexcept>

namespace qnb {

int TMultiReadExclusiveWriteSynchronizer::ReadsOf(std::thread::id id) const {
  auto it = reads_.find(id);
  return it == reads_.end() ? 0 : it->second;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  // The writer and re-entering readers pass at once; others let writers go first.
  if (writer_ != me && ReadsOf(me) == 0)
    changed_.wait(guard, [&] { return writeDepth_ == 0 && writersWaiting_ == 0; });
  else if (writer_ != me)
    changed_.wait(guard, [&] { return writeDepth_ == 0; });
  ++reads_[me];
  ++readsTotal_;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const auto me = std::this_thread::get_id();
  std::lock_guard guard(mutex_);
  auto it = reads_.find(me);
  if (it == reads_.end()) throw std::logic_error("EndRead without BeginRead");
  if (--it->second == 0) reads_.erase(it);
  --readsTotal_;
  changed_.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto me = std::this_thread::get_id();
  std::unique_lock guard(mutex_);
  if (writer_ != me) {
    ++writersWaiting_;
    changed_.wait(guard, [&] { return writeDepth_ == 0 && readsTotal_ == ReadsOf(me); });
    --writersWaiting_;
    writer_ = me;
  }
  ++writeDepth_;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const auto me = std::this_thread::get_id();
  std::lock_guard guard(mutex_);
  if (writer_ != me || writeDepth_ == 0) throw std::logic_error("EndWrite without BeginWrite");
  if (--writeDepth_ == 0) {
    writer_ = std::thread::id();
    changed_.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::HoldsWrite() const {
  std::lock_guard guard(mutex_);
  return writer_ == std::this_thread::get_id() && writeDepth_ > 0;
}

}  // namespace qnb
