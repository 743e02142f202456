#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnb;

namespace {

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
    GetLogger().SetTriggerEventInMainThread(false);
    GetLogger().SetOnLog([this](const void*, int, TLogLevel, const std::string& t) {
      std::lock_guard guard(mutex);
      texts.push_back(t);
    });
  }
  void TearDown() override {
    GetLogger().SetOnLog(nullptr);
    GetLogger().SetTriggerEventInMainThread(true);
  }
  bool Logged(const std::string& text) {
    std::lock_guard guard(mutex);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

// A loopback server that accepts one connection and never sends. The
// connection is closed after `giveUp` at the latest, so a broken interrupt
// makes the test fail instead of hang.
class SilentServer {
 public:
  explicit SilentServer(std::chrono::seconds giveUp) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 1);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, giveUp] {
      const int conn = accept(listener_, nullptr, nullptr);
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, giveUp, [this] { return stop_; });
      if (conn >= 0) close(conn);
    });
  }
  ~SilentServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};

// Opens the URL with the task's read interrupt; returns the library's result.
int OpenWithInterrupt(TFFTaskFailure& task, const std::string& url) {
  AVFormatContext* ctx = ff::avformat_alloc_context();
  ctx->interrupt_callback = task.ReadInterrupt();
  task.MarkReadStart();
  const int r = ff::avformat_open_input(&ctx, url.c_str(), nullptr, nullptr);
  if (r >= 0) ff::avformat_close_input(&ctx);  // on failure the library freed it
  return r;
}

}  // namespace

TEST_F(InterruptTest, ReadCheckByStartMarkAndTimeout) {
  const std::int64_t now = ff::av_gettime_relative();
  struct Case {
    const char* what;
    std::int64_t start;
    std::int32_t timeoutMs;
    bool stop;
    int expected;
    const char* logged;
  } cases[] = {
      {"running, not yet due", now, 30000, false, 0, nullptr},
      {"overdue", now - 2'000'000, 1000, false, 1, "connecting/reading timeout"},
      {"start mark reset: cancel", 0, 1000, false, 1, "connecting/reading canceled"},
      {"no blocking step", NoStartTime, 1, false, 0, nullptr},
      {"time-out 0 disables", 0, 0, false, 0, nullptr},
      {"time-out 0, stop request", 0, 0, true, 1, "reading/writing broken"},
      // Beyond 2147483 ms the product with 1000 no longer fits 32 bits.
      {"large time-out", now - 2'000'000, 3'000'000, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFFTaskFailure task;
    const std::atomic<bool> stop{c.stop};
    task.WatchStopFlag(&stop);
    task.ReadStart = c.start;
    task.ReadTimeout = c.timeoutMs;
    texts.clear();
    EXPECT_EQ(TFFTaskFailure::ReadInterruptCheck(&task), c.expected);
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged));
    }
  }
}

TEST_F(InterruptTest, WriteCheckIgnoresStopRequests) {
  TFFTaskFailure task;
  const std::atomic<bool> stop{true};
  task.WatchStopFlag(&stop);
  task.WriteStart = ff::av_gettime_relative();
  EXPECT_EQ(TFFTaskFailure::WriteInterruptCheck(&task), 0);
  task.WriteStart = 0;
  EXPECT_EQ(TFFTaskFailure::WriteInterruptCheck(&task), 1);
  EXPECT_TRUE(Logged("connecting/writing canceled"));
  task.WriteTimeout = 1000;
  task.WriteStart = ff::av_gettime_relative() - 5'000'000;
  EXPECT_EQ(TFFTaskFailure::WriteInterruptCheck(&task), 1);
  EXPECT_TRUE(Logged("connecting/writing timeout"));
}

TEST_F(InterruptTest, SilentServerReadAbortedByTimeout) {
  SilentServer server(std::chrono::seconds(60));
  TFFTaskFailure task;
  task.ReadTimeout = 300;
  const int r = OpenWithInterrupt(task, server.Url());
  EXPECT_EQ(r, AVERROR_EXIT) << ErrorText(r);
  EXPECT_TRUE(Logged("connecting/reading timeout"));
}

TEST_F(InterruptTest, SilentServerReadAbortedByStopRequest) {
  SilentServer server(std::chrono::seconds(60));
  TFFTaskFailure task;
  std::atomic<bool> stop{false};
  task.WatchStopFlag(&stop);
  task.ReadTimeout = 0;  // only the stop request can end the read
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const int r = OpenWithInterrupt(task, server.Url());
  stopper.join();
  EXPECT_EQ(r, AVERROR_EXIT) << ErrorText(r);
  EXPECT_TRUE(Logged("reading/writing broken"));
}
