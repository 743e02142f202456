// Test helpers for whole-file conversions through the transcoding core, and
// an independent look at the result through the library slots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qnbtest {

struct ConvertResult {
  bool ok = false;         // initialised, looped and wrote the trailer
  bool succeeded = false;  // the core's own verdict
  std::string error;       // LastErrorText or the exception text
  int dupFrames = 0;       // video frames the sync method duplicated
  int dropFrames = 0;      // and dropped
};

// Opens the input and output with the option strings, converts on this thread.
ConvertResult Convert(const std::filesystem::path& in, const std::string& inOpts,
                      const std::filesystem::path& out, const std::string& outOpts);

struct ConvertInput {
  std::filesystem::path file;
  std::string opts;
};
// The same with several inputs, opened in order.
ConvertResult ConvertInputs(const std::vector<ConvertInput>& inputs,
                            const std::filesystem::path& out, const std::string& outOpts);

struct MediaInfo {
  bool opened = false;
  std::string formatName;
  int audioStreams = 0, videoStreams = 0, subtitleStreams = 0;
  std::string codec;
  int channels = 0, sampleRate = 0;
  std::string comment;     // global or stream "comment" tag
  std::string encoderTag;  // stream "encoder" tag
  std::int64_t payloadBytes = 0;
  std::int64_t packets = 0;
  std::int64_t decodedSamples = 0;  // per channel, decoded completely
  int decodeErrors = 0;
  bool dtsIncreasing = true;
  std::vector<int> packetDurations;     // in samples
  std::vector<std::int64_t> packetDts;  // in samples; packets without a DTS left out
  double peak = 0;                      // largest absolute decoded sample, 1.0 = full scale
  std::int64_t nonFinite = 0;           // decoded samples that are NaN or infinite
  std::vector<double> channelPeaks;     // the same per channel
  double Seconds() const { return sampleRate ? double(decodedSamples) / sampleRate : 0; }
  double PayloadKbps() const { return Seconds() > 0 ? payloadBytes * 8 / Seconds() / 1000 : 0; }
};

// Reads every packet of the file and decodes its first audio stream.
MediaInfo Inspect(const std::filesystem::path& file);

struct VideoInfo {
  bool opened = false;
  std::string codec;
  int width = 0, height = 0;
  std::string pixFmt;
  double frameRate = 0;  // the stream's average frame rate
  int frames = 0;        // pictures decoded completely
  int decodeErrors = 0;
  std::vector<double> keyTimes;    // seconds of the key-frame packets
  std::vector<double> frameTimes;  // seconds of the decoded pictures
};

// Decodes the first video stream of the file.
VideoInfo InspectVideo(const std::filesystem::path& file);

}  // namespace qnbtest
