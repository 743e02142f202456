// Test-side media writer: encodes a sine tone and/or a moving picture into a
// file through the library slots. Used by MediaFixtures only; one call at a
// time per file, any thread once the libraries are loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qnbtest {

struct LibAudioStream {
  std::string encoder;  // e.g. "aac", "libopencore_amrnb"
  int sampleRate = 44100;
  int channels = 2;
  std::int64_t bitRate = 128000;  // bit/s
};

struct LibVideoStream {
  std::string encoder;  // e.g. "mpeg4", "mjpeg"
  int width = 320;
  int height = 240;
  int fps = 25;
};

// A picture subtitle: an opaque white box shown from start to end.
struct LibSubtitleBox {
  double start = 0, end = 0;  // seconds
  int x = 0, y = 0, width = 0, height = 0;
};

struct LibWriteJob {
  std::filesystem::path file;
  std::string muxer;  // short name, e.g. "adts", "mp4", "asf"
  std::optional<LibAudioStream> audio;
  std::optional<LibVideoStream> video;
  double seconds = 1.0;
  // DVD subtitles ("dvdsub"), on a canvas of the video's size; needs video.
  std::vector<LibSubtitleBox> subtitles;
};

// Loads the libraries when needed; throws std::runtime_error on any failure.
void WriteWithLibraries(const LibWriteJob& job);

}  // namespace qnbtest
