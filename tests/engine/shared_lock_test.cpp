#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "engine/SharedLock.h"

using namespace qnb;

namespace {

// Runs f on another thread; true when it finished within the limit.
template <typename F>
bool FinishesOnOtherThread(F f, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto done = std::async(std::launch::async, f);
  return done.wait_for(limit) == std::future_status::ready;
}

// Gives threads that are about to block a chance to try.
void LetOthersTry() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace

TEST(SharedLock, WriterReentersForWriteAndRead) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginRead();
  EXPECT_TRUE(lock.HoldsWrite());
  lock.EndRead();
  lock.EndWrite();
  EXPECT_TRUE(lock.HoldsWrite());
  lock.EndWrite();
  EXPECT_FALSE(lock.HoldsWrite());
  // Fully released: another thread gets the write lock.
  EXPECT_TRUE(FinishesOnOtherThread([&] { TWriteLock w(lock); }));
}

TEST(SharedLock, SoleReaderMayUpgrade) {
  TMultiReadExclusiveWriteSynchronizer lock;
  TReadLock r(lock);
  {
    TWriteLock w(lock);
    EXPECT_TRUE(lock.HoldsWrite());
  }
  EXPECT_FALSE(lock.HoldsWrite());
}

TEST(SharedLock, WriteExcludesOthersUntilTheLastRelease) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginWrite();
  lock.BeginRead();  // a re-entered read keeps others out as well
  std::atomic<bool> readerIn{false};
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    TWriteLock w(lock);
    writerIn = true;
  });
  LetOthersTry();
  std::thread reader([&] {
    TReadLock r(lock);
    readerIn = true;
  });
  LetOthersTry();
  EXPECT_FALSE(readerIn);
  EXPECT_FALSE(writerIn);
  lock.EndWrite();
  LetOthersTry();
  EXPECT_FALSE(writerIn);  // the remaining read hold excludes the writer,
  EXPECT_FALSE(readerIn);  // and the waiting writer holds back the new reader
  lock.EndRead();
  writer.join();
  reader.join();
  EXPECT_TRUE(readerIn);
  EXPECT_TRUE(writerIn);
}

TEST(SharedLock, ReaderReentersWhileWriterWaits) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginRead();
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    TWriteLock w(lock);
    writerIn = true;
  });
  LetOthersTry();
  // A writer waits for this thread; re-entering for read must not deadlock.
  lock.BeginRead();
  EXPECT_FALSE(writerIn);
  lock.EndRead();
  lock.EndRead();
  writer.join();
  EXPECT_TRUE(writerIn);
}

TEST(SharedLock, ReadersShareAndWritersExcludeUnderLoad) {
  TMultiReadExclusiveWriteSynchronizer lock;
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<bool> violated{false};
  std::atomic<long> sink{0};
  long counter = 0;  // plain on purpose: only the lock orders its accesses
  constexpr int rounds = 2000;

  auto readerBody = [&] {
    for (int i = 0; i < rounds; ++i) {
      TReadLock r(lock);
      ++readersInside;
      if (writersInside.load() != 0) violated = true;
      sink = counter;
      --readersInside;
    }
  };
  auto writerBody = [&] {
    for (int i = 0; i < rounds; ++i) {
      TWriteLock w(lock);
      if (++writersInside != 1 || readersInside.load() != 0) violated = true;
      {
        TReadLock nested(lock);  // the writer's own read passes at once
        ++counter;
      }
      --writersInside;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back(readerBody);
  for (int i = 0; i < 2; ++i) threads.emplace_back(writerBody);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(violated);
  EXPECT_EQ(counter, 2 * rounds);
}

TEST(SharedLock, UnpairedEndIsRejected) {
  TMultiReadExclusiveWriteSynchronizer lock;
  EXPECT_THROW(lock.EndRead(), std::logic_error);
  EXPECT_THROW(lock.EndWrite(), std::logic_error);
}
