// Progress texts of a conversion run: the one-line status text for the
// logger, the key=value lines of the progress output, and the bit rate.
//
// Pure functions of a snapshot that the run takes on its conversion thread;
// they own nothing and may be called from any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qnb {

// What one progress report says, gathered from the task's records.
struct TProgressSnapshot {
  bool Final = false;
  std::int64_t Size = 0;  // bytes of the first output file; negative: unknown
  // Largest end position of the output streams, microseconds; the smallest
  // 64-bit value when no stream has one yet.
  std::int64_t Pts = std::numeric_limits<std::int64_t>::min();
  // First video output stream (FrameNumber -1: none).
  int FrameNumber = -1;
  double Fps = -1.0;
  float VideoQuality = -1.0f;
  int VideoFile = 0;
  int VideoStream = 0;
  // Video streams after the first: file index, stream index, quality.
  struct TStreamQuality {
    int File = 0;
    int Stream = 0;
    float Quality = -1.0f;
  };
  std::vector<TStreamQuality> OtherVideo;
  int DupFrames = 0;
  int DropFrames = 0;
};

// kbit/s of the output so far; -1 when the time is 0 or the size unknown.
float ProgressBitRate(std::int64_t size, std::int64_t pts);

// "size=    1234kB time=00:00:05.120 bitrate= 128.0kbits/s" with the video
// parts before it and dup/drop after it.
std::string FormatStatusLine(const TProgressSnapshot& s);

// The key=value lines for the progress output, ending with "progress=end"
// in the final report, else "progress=continue".
std::string FormatProgressScript(const TProgressSnapshot& s);

}  // namespace qnb
