#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FFHeaders.h"
#include "FFmpegText.h"

namespace qnb {

std::string Format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    std::vector<char> buf(size_t(n) + 1);
    vsnprintf(buf.data(), buf.size(), format, ap);
    text.assign(buf.data(), size_t(n));
  }
  va_end(ap);
  return text;
}

std::string TsText(std::int64_t ts) {
  return ts == AV_NOPTS_VALUE ? "NOPTS" : std::to_string(ts);
}

std::string TsTimeText(std::int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? "NOPTS" : Format("%.6g", av_q2d(tb) * double(ts));
}

}  // namespace qnb
