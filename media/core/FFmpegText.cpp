#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "media/loader/FFHeaders.h"
#include "media/core/FFmpegText.h"

namespace qnb {

std::string TsText(std::int64_t ts) {
  return ts == AV_NOPTS_VALUE ? "NOPTS" : std::to_string(ts);
}

std::string TsTimeText(std::int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? "NOPTS" : Format("%.6g", av_q2d(tb) * double(ts));
}

}  // namespace qnb
