// Process-wide logger of the media component.
//
// Collects the component's own messages (Log, LogFmt) and the libraries' log
// output (through the hook installed when avutil loads), filters them by
// level, assembles library output into whole lines per thread, folds repeated
// library lines, and delivers each message to OnLog and, when switched on, to
// the log file. Muted (nothing delivered) unless Active and there is a
// receiver: an OnLog handler, or LogToFile with a LogFile name.
//
// One instance per process, created on first use by GetLogger(). Any thread
// may log. OnLog runs on the main thread while TriggerEventInMainThread is on
// (the logging thread waits for it; the main thread must serve events), else
// on the logging thread; deliveries never overlap. Set the properties before
// logging starts or from one thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "media/component/FFBaseComponent.h"

namespace qnb {

enum TLogLevel : int {
  llQuiet = 0,
  llPanic = 1,
  llFatal = 2,
  llError = 3,
  llWarning = 4,
  llInfo = 5,
  llVerbose = 6,
  llDebug = 7
};

// "Quiet", "Panic", ... "Debug".
const char* LogLevelName(TLogLevel level);
// A library log level (-8 quiet ... 48 debug, more detailed above) as TLogLevel.
TLogLevel LibraryToLogLevel(int libraryLevel);
// The library level of a TLogLevel: (level - 1) * 8.
int LogLevelToLibrary(TLogLevel level);

// Sender, thread id, level, text.
using TLogEvent = std::function<void(const void*, int, TLogLevel, const std::string&)>;

class TFFLogger : public TFFBaseComponent {
 public:
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;
  ~TFFLogger() override;

  // Sender identifies the component that logs (may be null).
  void Log(const void* sender, TLogLevel level, const std::string& text);
  void LogFmt(const void* sender, TLogLevel level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  bool Active() const { return active_; }
  void SetActive(bool on);
  // Most detailed level delivered; also passed on to the libraries.
  TLogLevel LogLevel() const { return logLevel_; }
  void SetLogLevel(TLogLevel level);
  std::string LogFile() const;
  void SetLogFile(const std::string& fileName);
  bool LogToFile() const;
  void SetLogToFile(bool on);
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool on) { triggerInMainThread_ = on; }
  void SetOnLog(TLogEvent handler);
  bool Muted() const { return muted_; }

  // Library flags (bit 0: fold repeated library lines), passed on at once;
  // while avutil is bound the libraries' own flags are the ones in force.
  int Flags() const;
  void SetFlags(int flags);

  // The last delivered message.
  struct TMessage {
    const void* sender = nullptr;
    int threadId = 0;
    TLogLevel level = llQuiet;
    std::string text;
  };
  TMessage LastMessage() const;

  // Makes the logger the libraries' log callback and passes flags and level
  // (avutil must be bound). RemoveLibraryHook restores the default callback.
  void InstallLibraryHook();
  void RemoveLibraryHook();

  // The library callback; public for the hook (and for tests that feed it).
  static void LibraryCallback(void* object, int level, const char* format, va_list args);

 private:
  friend TFFLogger& GetLogger();
  TFFLogger();
  void UpdateMuted();
  void CloseLogFile();
  void Deliver(const void* sender, int threadId, TLogLevel level, const std::string& text);
  void WriteFileLine(int threadId, TLogLevel level, const std::string& text);
  void HandleLibraryLine(void* object, int level, const char* format, va_list args);

  bool active_ = true;
  std::atomic<bool> muted_{true};
  std::atomic<bool> triggerInMainThread_{true};
  std::atomic<TLogLevel> logLevel_{llInfo};
  std::atomic<int> flags_{1};
  std::atomic<int> libraryLevel_{32};  // the libraries' level (info)
  TLogEvent onLog_;
  std::string logFile_;
  bool logToFile_ = false;
  std::FILE* file_ = nullptr;  // open from the first line until name or switch changes
  TMessage last_;
  mutable std::recursive_mutex lock_;  // every delivery; OnLog may log again
};

// The process-wide logger, created on first use.
TFFLogger& GetLogger();

// While it lives, keeps the error lines that the libraries log on the
// creating thread (whether the logger delivers them or not), so that a
// failure can say what the library said. Nests; one thread only.
class TLibraryErrorCapture {
 public:
  TLibraryErrorCapture();
  ~TLibraryErrorCapture();
  TLibraryErrorCapture(const TLibraryErrorCapture&) = delete;
  TLibraryErrorCapture& operator=(const TLibraryErrorCapture&) = delete;

  // The last error line caught, trimmed; empty when none.
  const std::string& Last() const { return last_; }
  // For the library log hook: the capture of the calling thread, or null.
  static TLibraryErrorCapture* Current();
  void Add(const std::string& line);

 private:
  TLibraryErrorCapture* outer_;
  std::string last_;
};

// Thread id of the calling thread (the system's, as an integer).
int CurrentThreadId();

}  // namespace qnb
