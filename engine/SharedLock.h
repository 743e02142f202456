// The lock that guards all engine state: many readers or one writer.
//
// Re-entrant for its holders: the thread holding the write lock may take it
// again and may take the read lock without blocking; a reader may take the
// read lock again even while a writer waits. A sole reader may take the write
// lock (upgrade); two readers trying to upgrade at once deadlock, so callers
// must not do that. Waiting writers hold back new readers (not re-entering
// ones), so a steady stream of reads cannot starve a writer.
//
// Owned by the main window, shared with the engine; any thread may use it.
// Every Begin must be paired with its End on the same thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qnb {

class TMultiReadExclusiveWriteSynchronizer {
 public:
  TMultiReadExclusiveWriteSynchronizer() = default;
  TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
  TMultiReadExclusiveWriteSynchronizer& operator=(const TMultiReadExclusiveWriteSynchronizer&) =
      delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

  // Whether the calling thread holds the write lock.
  bool HoldsWrite() const;

 private:
  int ReadsOf(std::thread::id id) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id writer_;
  int writeDepth_ = 0;
  int writersWaiting_ = 0;
  int readsTotal_ = 0;
  std::unordered_map<std::thread::id, int> reads_;  // per thread
};

// Scoped read and write holds.
class TReadLock {
 public:
  explicit TReadLock(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
    lock_.BeginRead();
  }
  ~TReadLock() { lock_.EndRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};

class TWriteLock {
 public:
  explicit TWriteLock(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
    lock_.BeginWrite();
  }
  ~TWriteLock() { lock_.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};

}  // namespace qnb
