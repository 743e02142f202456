#include "media/base/FFLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "media/base/FFMainThread.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

using namespace qnb;
using namespace qnbtest;

namespace {

struct Line {
  const void* sender;
  int threadId;
  TLogLevel level;
  std::string text;
};

// Feeds the library callback the way the libraries do.
void LibraryLog(void* object, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TFFLogger::LibraryCallback(object, level, format, args);
  va_end(args);
}

// A library object: its first member points at its class.
struct FakeContext {
  const AVClass* cls;
};
const AVClass kFakeClass = {"fakectx", nullptr, nullptr, LIBAVUTIL_VERSION_INT};

// Collects what the process-wide logger delivers; restores its defaults.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFFLogger& log = GetLogger();
    log.SetTriggerEventInMainThread(false);
    log.SetLogLevel(llInfo);
    log.SetOnLog([this](const void* s, int t, TLogLevel l, const std::string& text) {
      std::lock_guard guard(mutex);
      lines.push_back({s, t, l, text});
    });
    LibraryLog(nullptr, AV_LOG_QUIET, "%s", "");  // ends any fold left by others
    lines.clear();
  }
  void TearDown() override {
    TFFLogger& log = GetLogger();
    log.SetOnLog(nullptr);
    log.SetLogToFile(false);
    log.SetLogFile("");
    log.SetActive(true);
    log.SetLogLevel(llInfo);
    log.SetTriggerEventInMainThread(true);
  }
  std::vector<std::string> Texts() {
    std::lock_guard guard(mutex);
    std::vector<std::string> out;
    for (const Line& l : lines) out.push_back(l.text);
    return out;
  }
  std::mutex mutex;
  std::vector<Line> lines;
};

}  // namespace

TEST(LogLevelMapping, BothWays) {
  const std::pair<int, TLogLevel> table[] = {{-100, llQuiet},         {AV_LOG_QUIET, llQuiet},
                                             {AV_LOG_PANIC, llPanic}, {AV_LOG_FATAL, llFatal},
                                             {AV_LOG_ERROR, llError}, {AV_LOG_WARNING, llWarning},
                                             {AV_LOG_INFO, llInfo},   {AV_LOG_VERBOSE, llVerbose},
                                             {AV_LOG_DEBUG, llDebug}, {AV_LOG_TRACE, llDebug},
                                             {20, llError},           {47, llVerbose}};
  for (const auto& [library, level] : table)
    EXPECT_EQ(LibraryToLogLevel(library), level) << library;
  for (int l = llQuiet; l <= llDebug; ++l)
    EXPECT_EQ(LibraryToLogLevel(LogLevelToLibrary(TLogLevel(l))), TLogLevel(l));
  EXPECT_EQ(LogLevelToLibrary(llQuiet), AV_LOG_QUIET);
  EXPECT_EQ(LogLevelToLibrary(llDebug), AV_LOG_DEBUG);
  EXPECT_STREQ(LogLevelName(llWarning), "Warning");
}

TEST_F(LoggerTest, LevelFilterAndMuting) {
  GetLogger().SetLogLevel(llWarning);
  GetLogger().Log(this, llInfo, "dropped");
  GetLogger().LogFmt(this, llError, "kept %d", 1);
  GetLogger().Log(this, llQuiet, "quiet always");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"kept 1", "quiet always"}));
  EXPECT_EQ(lines[0].sender, this);
  EXPECT_EQ(lines[0].threadId, CurrentThreadId());
  EXPECT_EQ(GetLogger().LastMessage().text, "quiet always");

  GetLogger().SetOnLog(nullptr);
  GetLogger().SetLogToFile(true);  // without a file name: still nobody to hear
  EXPECT_TRUE(GetLogger().Muted());
  GetLogger().SetLogFile("/tmp/x.log");
  EXPECT_FALSE(GetLogger().Muted());
  GetLogger().SetActive(false);
  EXPECT_TRUE(GetLogger().Muted());
}

TEST_F(LoggerTest, LibraryLinesAssembledWithPrefix) {
  FakeContext ctx{&kFakeClass};
  LibraryLog(&ctx, AV_LOG_WARNING, "abc");
  LibraryLog(&ctx, AV_LOG_WARNING, "%s\n", "def");
  LibraryLog(&ctx, AV_LOG_DEBUG, "too detailed\n");
  LibraryLog(nullptr, AV_LOG_ERROR, "two\nlines\n");
  std::ostringstream prefix;
  prefix << "[fakectx @ " << static_cast<void*>(&ctx) << "] ";
  EXPECT_EQ(Texts(), (std::vector<std::string>{prefix.str() + "abcdef", "two", "lines"}));
  EXPECT_EQ(lines[0].sender, &GetLogger());
  EXPECT_EQ(lines[0].level, llWarning);
  EXPECT_EQ(lines[1].level, llError);
}

TEST_F(LoggerTest, LongLibraryLineGrows) {
  const std::string big(10000, 'x');
  LibraryLog(nullptr, AV_LOG_ERROR, "%s|%s\n", big.c_str(), big.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, big + "|" + big);
}

TEST_F(LoggerTest, RepeatedLinesFolded) {
  for (int i = 0; i < 5; ++i) LibraryLog(nullptr, AV_LOG_WARNING, "same\n");
  LibraryLog(nullptr, AV_LOG_WARNING, "other\n");
  for (int i = 0; i < 3; ++i) LibraryLog(nullptr, AV_LOG_WARNING, "third\n");
  LibraryLog(nullptr, AV_LOG_INFO, "%s", "");  // end of a run: report the fold
  EXPECT_EQ(Texts(), (std::vector<std::string>{"same", "same (repeated 4 times)", "other", "third",
                                               "third"}));
  lines.clear();
  GetLogger().SetFlags(0);  // no folding: every line as it comes
  for (int i = 0; i < 3; ++i) LibraryLog(nullptr, AV_LOG_WARNING, "same\n");
  GetLogger().SetFlags(1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"same", "same", "same"}));
}

TEST_F(LoggerTest, TwoThreadsKeepTheirOwnLines) {
  // Strict alternation: A1, B1, A2, B2.
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  auto worker = [&](int first, const char* a, const char* b) {
    for (int k = 0; k < 2; ++k) {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return step == first + 2 * k; });
      LibraryLog(nullptr, AV_LOG_ERROR, "%s", k == 0 ? a : b);
      ++step;
      cv.notify_all();
    }
  };
  std::thread ta(worker, 0, "A-first ", "A-second\n");
  std::thread tb(worker, 1, "B-first ", "B-second\n");
  ta.join();
  tb.join();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A-first A-second", "B-first B-second"}));
  EXPECT_NE(lines[0].threadId, lines[1].threadId);
}

TEST_F(LoggerTest, RealLibraryOutputReachesTheLogger) {
  ASSERT_TRUE(FFLoader().LoadSet(DecoderLibraries)) << FFLoader().LastLoadError();
  GetLogger().InstallLibraryHook();  // another test may have unloaded avutil meanwhile
  ff::av_log(nullptr, AV_LOG_ERROR, "from the library %d\n", 42);
  ASSERT_EQ(Texts(), (std::vector<std::string>{"from the library 42"}));
  EXPECT_EQ(lines[0].level, llError);
}

TEST_F(LoggerTest, LogFileLinesAppended) {
  TempDir dir;
  const fs::path file = dir / "log.txt";
  { std::ofstream(file) << "earlier\n"; }
  GetLogger().SetOnLog(nullptr);
  GetLogger().SetLogFile(file.string());
  GetLogger().SetLogToFile(true);
  GetLogger().Log(nullptr, llError, "hello");
  GetLogger().Log(nullptr, llWarning, "second");
  GetLogger().SetLogToFile(false);  // closes the file
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  const std::regex line(
      "earlier\n"
      "\\d\\d:\\d\\d:\\d\\d \\d{3} \\[[0-9a-f]{8}\\] Error: hello\n"
      "\\d\\d:\\d\\d:\\d\\d \\d{3} \\[[0-9a-f]{8}\\] Warning: second\n");
  EXPECT_TRUE(std::regex_match(content, line)) << content;
}

TEST_F(LoggerTest, OnLogRunsOnTheMainThreadWhenAsked) {
  int argc = 1;
  char arg0[] = "qnb_tests_media";
  char* argv[] = {arg0, nullptr};
  QCoreApplication app(argc, argv);
  std::atomic<bool> onMain{false};
  GetLogger().SetTriggerEventInMainThread(true);
  GetLogger().SetOnLog([&](const void*, int, TLogLevel, const std::string&) {
    onMain = QThread::currentThread() == app.thread();
  });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    GetLogger().Log(nullptr, llError, "from a worker");
    done = true;
  });
  while (!done) ProcessMainThreadCalls();
  worker.join();
  EXPECT_TRUE(onMain);
}
