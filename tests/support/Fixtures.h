// Test fixtures: temporary folders and generated media files.
#pragma once

#include <filesystem>
#include <string>

namespace qnbtest {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct ToneShape {
  int sampleRate = 44100;
  int channels = 2;
  int bitsPerSample = 16;  // 8, 16, 24 or 32
  double seconds = 1.0;
  double toneHz = 440.0;
};

// Writes a PCM WAV file with a sine tone (each channel a little higher in pitch).
void WriteWav(const fs::path& file, const ToneShape& shape);

// Writes a 32-bit float WAV (IEEE float format) with a sine tone in which
// every 2000th frame holds, on every channel in turn, NaN, +infinity,
// -infinity or 1e30.
void WriteNonFiniteFloatWav(const fs::path& file, int sampleRate, int channels, double seconds);

// Runs a shell command; returns its exit status (0 = success).
int RunCommand(const std::string& command);

// Whether a program is on the PATH (for tests that need Debian's tools).
bool HaveProgram(const std::string& name);

}  // namespace qnbtest
