// Failure texts and failure reporting of the option layer and the core.
//
// ErrorText turns a library error code into a readable text (one table,
// used everywhere). A task derives from TFFTaskFailure: it owns the task's
// last-error text, its strictness switch and the read/write time-out state
// that the interrupt callbacks read while a library call blocks.
//
// Threads: a task's fields are written by the thread that opens its files or
// converts; the start marks may be written by any thread (atomics), and so
// may the stop flag it watches, which its owner keeps. PendingDetail is written only while option
// strings are parsed, and is one per thread (tasks may open files side by side).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "media/base/FFFailureKind.h"
#include "media/base/FFTextUtils.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

// Fatal condition inside the option layer or the core: its message and what
// kind of failure it is.
class FFmpegException : public std::runtime_error {
 public:
  explicit FFmpegException(const std::string& message, TFailureKind kind = TFailureKind::Other)
      : std::runtime_error(message), kind_(kind) {}
  TFailureKind Kind() const { return kind_; }

 private:
  TFailureKind kind_;
};

// Text of a library error code: the first row of the error table with the
// code, else "Error number %d occurred". With a prefix: prefix + ": " + text.
std::string ErrorText(int code);
std::string ErrorText(const std::string& prefix, int code);

// Detail message of the last option failure (one per thread).
std::string& PendingDetail();

// The text an option failure leaves: PendingDetail + CR LF + ErrorText(code)
// when a detail is pending, else ErrorText(code) alone.
std::string OptionFailureText(int code);

// Marks a start field as "no blocking call running": the checks never fire.
constexpr std::int64_t NoStartTime = std::numeric_limits<std::int64_t>::max();

// Failure state and time-outs of one conversion task (base of the option
// layer's task class). Not copyable: the interrupt callbacks point at it.
class TFFTaskFailure {
 public:
  TFFTaskFailure() = default;
  TFFTaskFailure(const TFFTaskFailure&) = delete;
  TFFTaskFailure& operator=(const TFFTaskFailure&) = delete;
  virtual ~TFFTaskFailure() = default;

  std::string LastErrorText;
  // What kind of failure the last raised one was (None: none raised yet).
  TFailureKind LastFailureKind = TFailureKind::None;
  bool StrictOptions = true;
  std::int32_t ReadTimeout = 30000;   // ms; not above 0: no read time-out
  std::int32_t WriteTimeout = 30000;  // ms; not above 0: no write time-out
  // Monotonic library clock (µs) at the start of the current blocking step;
  // 0 cancels the next check, NoStartTime disables it.
  std::atomic<std::int64_t> ReadStart{NoStartTime};
  std::atomic<std::int64_t> WriteStart{NoStartTime};

  // The stop flag that the read interrupt checks, so that a stop aborts a
  // blocking read at once: the owner's own flag (a task's or a decoder's),
  // which must outlive this object. None: reads end only by time-out.
  void WatchStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }

  // LastErrorText := text, fatal log line, throw FFmpegException(text, kind).
  [[noreturn]] void RaiseFatal(const std::string& text, TFailureKind kind = TFailureKind::Other);
  [[noreturn]] void RaiseFatalFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The library refused an experimental codec.
  [[noreturn]] void AbortExperimental();
  // A dictionary entry nobody consumed: "Option %s not found." (first key);
  // raised with StrictOptions, else only stored in LastErrorText.
  void CheckOptionsConsumed(const AVDictionary* dict);

  // Sets ReadStart / WriteStart to the library clock now (libraries loaded).
  void MarkReadStart();
  void MarkWriteStart();

  // Interrupt callbacks for library contexts that read or write; the task
  // must outlive every context that holds them.
  AVIOInterruptCB ReadInterrupt() { return {&ReadInterruptCheck, this}; }
  AVIOInterruptCB WriteInterrupt() { return {&WriteInterruptCheck, this}; }

  // 1 aborts the blocking library call, 0 lets it continue; ctx is a
  // TFFTaskFailure*.
  static int ReadInterruptCheck(void* ctx);
  static int WriteInterruptCheck(void* ctx);

 private:
  const std::atomic<bool>* stopFlag_ = nullptr;
};

}  // namespace qnb
