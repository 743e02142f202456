#include "media/core/FFProgress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace qnb {

namespace {

void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendF(std::string& out, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

struct TClock {
  int hours, minutes, seconds, millis, micros;
};

TClock SplitTime(std::int64_t pts) {
  // The magnitude of the smallest 64-bit value is not representable.
  const std::uint64_t a = pts < 0 ? std::uint64_t(0) - std::uint64_t(pts) : std::uint64_t(pts);
  const std::uint64_t secs = a / 1000000;
  const std::uint64_t rest = a % 1000000;
  return {int(secs / 3600), int((secs / 60) % 60), int(secs % 60), int(rest * 1000 / 1000000),
          int(rest)};
}

}  // namespace

float ProgressBitRate(std::int64_t size, std::int64_t pts) {
  if (pts == 0 || size < 0) return -1.0f;
  return float(double(size) * 8.0 / (double(pts) / 1000.0));
}

std::string FormatStatusLine(const TProgressSnapshot& s) {
  std::string text;
  for (const auto& q : s.OtherVideo) AppendF(text, "q=%2.1f ", q.Quality);
  if (s.FrameNumber >= 1) {
    AppendF(text, "frame=%5d fps=%3.*f q=%3.1f ", s.FrameNumber, s.Fps < 9.95 ? 1 : 0, s.Fps,
            s.VideoQuality);
    if (s.Final) text += "L";
  }
  if (s.Size < 0)
    text += "size=N/A time=";
  else
    AppendF(text, "size=%8.0fkB time=", double(s.Size) / 1024.0);
  const std::int64_t pts = s.Pts == std::numeric_limits<std::int64_t>::min() ? 0 : s.Pts;
  if (pts < 0) text += "-";
  const TClock c = SplitTime(pts);
  AppendF(text, "%02d:%02d:%02d.%03d ", c.hours, c.minutes, c.seconds, c.millis);
  const float bitRate = ProgressBitRate(s.Size, pts);
  if (bitRate >= 0)
    AppendF(text, "bitrate=%6.1fkbits/s", bitRate);
  else
    text += "bitrate=N/A";
  if (s.DupFrames != 0 || s.DropFrames != 0)
    AppendF(text, " dup=%d drop=%d", s.DupFrames, s.DropFrames);
  if (text.size() > 1023) text.resize(1023);
  return text;
}

std::string FormatProgressScript(const TProgressSnapshot& s) {
  std::string script;
  for (const auto& q : s.OtherVideo)
    AppendF(script, "stream_%d_%d_q=%.1f\n", q.File, q.Stream, q.Quality);
  if (s.FrameNumber >= 1) {
    AppendF(script, "frame=%d\n", s.FrameNumber);
    AppendF(script, "fps=%.1f\n", s.Fps);
    AppendF(script, "stream_%d_%d_q=%.1f\n", s.VideoFile, s.VideoStream, s.VideoQuality);
  }
  const std::int64_t pts = s.Pts == std::numeric_limits<std::int64_t>::min() ? 0 : s.Pts;
  const float bitRate = ProgressBitRate(s.Size, pts);
  if (bitRate >= 0)
    AppendF(script, "bitrate=%6.1fkbits/s\n", bitRate);
  else
    script += "bitrate=N/A\n";
  if (s.Size >= 0)
    AppendF(script, "total_size=%" PRId64 "\n", s.Size);
  else
    script += "total_size=N/A\n";
  AppendF(script, "out_time_ms=%" PRId64 "\n", pts);
  const TClock c = SplitTime(pts);
  AppendF(script, "out_time=%02d:%02d:%02d.%06d\n", c.hours, c.minutes, c.seconds, c.micros);
  AppendF(script, "dup_frames=%d\n", s.DupFrames);
  AppendF(script, "drop_frames=%d\n", s.DropFrames);
  AppendF(script, "progress=%s\n", s.Final ? "end" : "continue");
  return script;
}

}  // namespace qnb
