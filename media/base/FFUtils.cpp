#include "media/base/FFUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/StrFormat.h"
#include "media/base/FFLog.h"
#include "media/loader/FFApi.h"

namespace qnb {
namespace {

// Shared by both checks: 1 once the step started at `start` ran longer than
// `timeoutMs`, or at once when the start mark was reset to 0 (cancel).
int CheckTimeout(const void* task, std::int64_t start, std::int32_t timeoutMs,
                 const char* timeoutText, const char* cancelText) {
  if (start == NoStartTime || timeoutMs <= 0) return 0;
  // A reset mark cancels at once, however young the monotonic clock is.
  if (start == 0) {
    GetLogger().Log(task, llInfo, cancelText);
    return 1;
  }
  // 64-bit product: large time-outs must not wrap around.
  if (ff::av_gettime_relative() - start <= std::int64_t(timeoutMs) * 1000) return 0;
  GetLogger().Log(task, llInfo, timeoutText);
  return 1;
}

}  // namespace

std::string& PendingDetail() {
  // Tasks open their files on their own threads, side by side.
  thread_local std::string detail;
  return detail;
}

std::string OptionFailureText(int code) {
  const std::string& detail = PendingDetail();
  return detail.empty() ? ErrorText(code) : detail + "\r\n" + ErrorText(code);
}

void TFFTaskFailure::RaiseFatal(const std::string& text, TFailureKind kind) {
  LastErrorText = text;
  LastFailureKind = kind;
  GetLogger().Log(this, llFatal, text);
  throw FFmpegException(text, kind);
}

void TFFTaskFailure::RaiseFatalFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  RaiseFatal(text);
}

void TFFTaskFailure::AbortExperimental() { RaiseFatal("abort codec experimental"); }

void TFFTaskFailure::CheckOptionsConsumed(const AVDictionary* dict) {
  const AVDictionaryEntry* e = ff::av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (!e) return;
  const std::string text = std::string("Option ") + e->key + " not found.";
  if (StrictOptions) RaiseFatal(text);
  LastErrorText = text;
}

void TFFTaskFailure::MarkReadStart() { ReadStart = ff::av_gettime_relative(); }
void TFFTaskFailure::MarkWriteStart() { WriteStart = ff::av_gettime_relative(); }

int TFFTaskFailure::ReadInterruptCheck(void* ctx) {
  const auto* task = static_cast<const TFFTaskFailure*>(ctx);
  if (task->stopFlag_ && *task->stopFlag_) {
    GetLogger().Log(task, llInfo, "reading/writing broken");
    return 1;
  }
  return CheckTimeout(task, task->ReadStart, task->ReadTimeout, "connecting/reading timeout",
                      "connecting/reading canceled");
}

int TFFTaskFailure::WriteInterruptCheck(void* ctx) {
  const auto* task = static_cast<const TFFTaskFailure*>(ctx);
  return CheckTimeout(task, task->WriteStart, task->WriteTimeout, "connecting/writing timeout",
                      "connecting/writing canceled");
}

}  // namespace qnb
