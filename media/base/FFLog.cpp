#include "media/base/FFLog.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "common/StrFormat.h"
#include "media/base/FFMainThread.h"
#include "media/loader/FFApi.h"

namespace qnb {
namespace {

constexpr const char* kLevelNames[] = {"Quiet",   "Panic", "Fatal",   "Error",
                                       "Warning", "Info",  "Verbose", "Debug"};

// "hh:nn:ss zzz" of the local time now.
std::string TimeOfDayText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %03d", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

}  // namespace

const char* LogLevelName(TLogLevel level) {
  return level >= llQuiet && level <= llDebug ? kLevelNames[level] : "Unknown";
}

TLogLevel LibraryToLogLevel(int a) {
  if (a < 0) a += 7;
  if (a < -8) return llQuiet;
  if (a >= 48) return llDebug;
  const int floorDiv = a >= 0 ? a / 8 : -((-a + 7) / 8);
  return TLogLevel(floorDiv + 1);
}

int LogLevelToLibrary(TLogLevel level) { return (int(level) - 1) * 8; }

int CurrentThreadId() { return int(gettid()); }

TFFLogger& GetLogger() {
  static TFFLogger logger;
  return logger;
}

TFFLogger::TFFLogger() {}

TFFLogger::~TFFLogger() {
  RemoveLibraryHook();
  CloseLogFile();
}

void TFFLogger::UpdateMuted() {
  muted_ = !(active_ && (onLog_ || (logToFile_ && !logFile_.empty())));
}

void TFFLogger::SetActive(bool on) {
  std::lock_guard guard(lock_);
  active_ = on;
  UpdateMuted();
}

void TFFLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard guard(lock_);
  onLog_ = std::move(handler);
  UpdateMuted();
}

std::string TFFLogger::LogFile() const {
  std::lock_guard guard(lock_);
  return logFile_;
}

void TFFLogger::SetLogFile(const std::string& fileName) {
  std::lock_guard guard(lock_);
  if (fileName != logFile_) CloseLogFile();
  logFile_ = fileName;
  UpdateMuted();
}

bool TFFLogger::LogToFile() const {
  std::lock_guard guard(lock_);
  return logToFile_;
}

void TFFLogger::SetLogToFile(bool on) {
  std::lock_guard guard(lock_);
  if (on != logToFile_) CloseLogFile();
  logToFile_ = on;
  UpdateMuted();
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  logLevel_ = level;
  libraryLevel_ = LogLevelToLibrary(level);
  if (ff::av_log_set_level) ff::av_log_set_level(LogLevelToLibrary(level));
}

int TFFLogger::Flags() const {
  return ff::av_log_get_flags ? ff::av_log_get_flags() : flags_.load();
}

void TFFLogger::SetFlags(int flags) {
  flags_ = flags;
  if (ff::av_log_set_flags) ff::av_log_set_flags(flags);
}

TFFLogger::TMessage TFFLogger::LastMessage() const {
  std::lock_guard guard(lock_);
  return last_;
}

void TFFLogger::InstallLibraryHook() {
  if (!ff::av_log_set_callback || !ff::av_log_set_level || !ff::av_log_set_flags) return;
  ff::av_log_set_callback(&TFFLogger::LibraryCallback);
  ff::av_log_set_flags(flags_);
  ff::av_log_set_level(LogLevelToLibrary(logLevel_));
}

void TFFLogger::RemoveLibraryHook() {
  if (ff::av_log_set_callback && ff::av_log_default_callback)
    ff::av_log_set_callback(ff::av_log_default_callback);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& text) {
  if (muted_ || level > logLevel_) return;
  Deliver(sender, CurrentThreadId(), level, text);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
  if (muted_ || level > logLevel_) return;
  va_list args;
  va_start(args, format);
  const std::string text = VFormat(format, args);
  va_end(args);
  Deliver(sender, CurrentThreadId(), level, text);
}

// The file line and the record happen under the lock; a hand-off to the main
// thread happens outside it, so the main thread can log meanwhile (the main
// thread runs one handler at a time all the same).
void TFFLogger::Deliver(const void* sender, int threadId, TLogLevel level,
                        const std::string& text) {
  std::unique_lock guard(lock_);
  last_ = TMessage{sender, threadId, level, text};
  if (logToFile_ && !logFile_.empty()) WriteFileLine(threadId, level, text);
  if (!onLog_) return;
  if (triggerInMainThread_ && !IsMainThread()) {
    const TLogEvent handler = onLog_;
    guard.unlock();
    RunInMainThread([&] { handler(sender, threadId, level, text); });
  } else {
    onLog_(sender, threadId, level, text);
  }
}

void TFFLogger::WriteFileLine(int threadId, TLogLevel level, const std::string& text) {
  if (!file_) file_ = std::fopen(logFile_.c_str(), "ab");
  if (!file_) return;  // an unwritable log file must not stop the logging thread
  std::fprintf(file_, "%s [%.8x] %s: %s\n", TimeOfDayText().c_str(), unsigned(threadId),
               LogLevelName(level), text.c_str());
  std::fflush(file_);
}

void TFFLogger::CloseLogFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace qnb
