#include "FFLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qnb {

TFFLogger& GetLogger() {
  static TFFLogger logger;
  return logger;
}

void TFFLogger::Log(const void*, TLogLevel level, const std::string& text) {
  if (level > logLevel_ || level == llQuiet) return;
  std::fprintf(stderr, "%s\n", text.c_str());
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> buf(n > 0 ? n + 1 : 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  Log(sender, level, buf.data());
}

}  // namespace qnb
