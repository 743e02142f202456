// Process-wide logger of the media component (first version: the interface
// every unit logs through; the library hook, folding and log file follow).
#pragma once

#include <string>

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

class TFFLogger {
 public:
  // Sender identifies the component that logs (may be null).
  void Log(const void* sender, TLogLevel level, const std::string& text);
  void LogFmt(const void* sender, TLogLevel level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  TLogLevel LogLevel() const { return logLevel_; }
  void SetLogLevel(TLogLevel level) { logLevel_ = level; }

 private:
  TLogLevel logLevel_ = llInfo;
};

// The process-wide logger, created on first use.
TFFLogger& GetLogger();

}  // namespace qnb
