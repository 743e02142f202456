// The libraries' log callback: per-thread line assembly, prefixes, folding of
// repeated lines.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/base/FFLog.h"
#include "media/loader/FFHeaders.h"

namespace qnb {
namespace {

struct TLogLine {
  int threadId;
  TLogLevel level;
  std::string text;
};

// Per-thread pending text plus the repeat state, under the library lock.
struct TLibraryLog {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> pending;  // thread id, text so far
  std::string previous;
  int previousThread = 0;
  TLogLevel previousLevel = llInfo;
  int repeats = 0;

  std::string& PendingOf(int threadId) {
    for (auto& [id, text] : pending)
      if (id == threadId) return text;
    pending.emplace_back(threadId, std::string());
    return pending.back().second;
  }
};

TLibraryLog& LibraryLog() {
  static TLibraryLog log;
  return log;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

const char* ItemName(const AVClass* cls, void* object) {
  if (cls->item_name) return cls->item_name(object);
  return cls->class_name ? cls->class_name : "";
}

std::string ObjectPrefix(void* object) {
  std::string prefix;
  if (!object) return prefix;
  const AVClass* cls = *static_cast<AVClass**>(object);
  if (!cls) return prefix;
  char buf[512];
  if (cls->parent_log_context_offset) {
    void* parent = *reinterpret_cast<void**>(static_cast<std::uint8_t*>(object) +
                                             cls->parent_log_context_offset);
    if (parent && *static_cast<AVClass**>(parent)) {
      std::snprintf(buf, sizeof buf, "[%s @ %p] ",
                    ItemName(*static_cast<AVClass**>(parent), parent), parent);
      prefix += buf;
    }
  }
  std::snprintf(buf, sizeof buf, "[%s @ %p] ", ItemName(cls, object), object);
  return prefix + buf;
}

// prefix + the formatted message: first into 2048 bytes, then into prefix
// length + 4097 bytes, growing by 2048 until it fits.
std::string FormatLine(const std::string& prefix, const char* format, va_list args) {
  std::vector<char> buf(2048);
  std::size_t size = buf.size();
  for (;;) {
    std::memcpy(buf.data(), prefix.data(), std::min(prefix.size(), size - 1));
    if (prefix.size() < size) {
      va_list copy;
      va_copy(copy, args);
      const int n = std::vsnprintf(buf.data() + prefix.size(), size - prefix.size(), format, copy);
      va_end(copy);
      if (n < 0) return prefix;
      if (std::size_t(n) < size - prefix.size()) return std::string(buf.data(), prefix.size() + n);
    }
    size = size == 2048 ? prefix.size() + 4097 : size + 2048;
    buf.resize(size);
  }
}

// Reports folded repeats of the previous line into `out` and resets the count.
void FlushRepeats(TLibraryLog& log, std::vector<TLogLine>& out) {
  if (log.repeats > 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (repeated %d times)", log.repeats);
    out.push_back({log.previousThread, log.previousLevel, Trim(log.previous) + buf});
  } else if (log.repeats > 0) {
    // A single repeat is reported as well, so no line is lost.
    out.push_back({log.previousThread, log.previousLevel, Trim(log.previous)});
  }
  log.repeats = 0;
}

thread_local TLibraryErrorCapture* tlsCapture = nullptr;

}  // namespace

TLibraryErrorCapture::TLibraryErrorCapture() : outer_(tlsCapture) { tlsCapture = this; }

TLibraryErrorCapture::~TLibraryErrorCapture() { tlsCapture = outer_; }

TLibraryErrorCapture* TLibraryErrorCapture::Current() { return tlsCapture; }

void TLibraryErrorCapture::Add(const std::string& line) {
  if (!line.empty()) last_ = line;
}

void TFFLogger::LibraryCallback(void* object, int level, const char* format, va_list args) {
  GetLogger().HandleLibraryLine(object, level, format, args);
}

// Lines are collected under the library lock and delivered after it is
// released: a delivery may wait for the main thread, which may be logging
// through the libraries itself.
void TFFLogger::HandleLibraryLine(void* object, int level, const char* format, va_list args) {
  if (level <= AV_LOG_ERROR)
    if (TLibraryErrorCapture* capture = TLibraryErrorCapture::Current())
      capture->Add(Trim(FormatLine(std::string(), format ? format : "", args)));
  if (level > libraryLevel_) return;
  TLibraryLog& log = LibraryLog();
  std::vector<TLogLine> lines;
  {
    std::lock_guard guard(log.lock);
    if (muted_) return;
    const int threadId = CurrentThreadId();
    std::string& pending = log.PendingOf(threadId);
    const std::string prefix = pending.empty() ? ObjectPrefix(object) : std::string();
    const std::string text = FormatLine(prefix, format ? format : "", args);
    const bool folding = Flags() & 1;
    if (folding && !text.empty() && text.back() == '\n' && text == log.previous) {
      ++log.repeats;
      return;
    }
    FlushRepeats(log, lines);
    if (folding) {
      log.previous = text;
      log.previousThread = threadId;
      log.previousLevel = LibraryToLogLevel(level);
    }
    pending += text;
    for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      lines.push_back({threadId, LibraryToLogLevel(level), pending.substr(0, lf)});
      pending.erase(0, lf + 1);
    }
  }
  for (const TLogLine& line : lines) Deliver(this, line.threadId, line.level, line.text);
}

}  // namespace qnb
