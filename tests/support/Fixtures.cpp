#include "Fixtures.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qnbtest {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("qnbtest-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {
void Put(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}
}  // namespace

void WriteWav(const fs::path& file, const ToneShape& s) {
  const std::uint32_t frames = std::uint32_t(std::lround(s.seconds * s.sampleRate));
  const int bytesPerSample = s.bitsPerSample / 8;
  const std::uint32_t dataSize = frames * s.channels * bytesPerSample;
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out.write("RIFF", 4);
  Put(out, 36 + dataSize, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, s.channels, 2);
  Put(out, s.sampleRate, 4);
  Put(out, s.sampleRate * s.channels * bytesPerSample, 4);
  Put(out, s.channels * bytesPerSample, 2);
  Put(out, s.bitsPerSample, 2);
  out.write("data", 4);
  Put(out, dataSize, 4);
  const double maxValue = std::ldexp(1.0, s.bitsPerSample - 1) - 1;
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < s.channels; ++c) {
      const double t = double(i) / s.sampleRate;
      const double v = 0.5 * std::sin(2 * std::numbers::pi * s.toneHz * (1 + 0.25 * c) * t);
      const auto q = std::int32_t(std::lround(v * maxValue));
      if (s.bitsPerSample == 8)
        Put(out, std::uint32_t(q + 128), 1);
      else
        Put(out, std::uint32_t(q), bytesPerSample);
    }
  }
}

void WriteNonFiniteFloatWav(const fs::path& file, int sampleRate, int channels, double seconds) {
  const std::uint32_t frames = std::uint32_t(std::lround(seconds * sampleRate));
  const std::uint32_t dataSize = frames * channels * 4;
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out.write("RIFF", 4);
  Put(out, 36 + dataSize, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 3, 2);  // IEEE float
  Put(out, channels, 2);
  Put(out, sampleRate, 4);
  Put(out, sampleRate * channels * 4, 4);
  Put(out, channels * 4, 2);
  Put(out, 32, 2);
  out.write("data", 4);
  Put(out, dataSize, 4);
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f};
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      float v = float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / sampleRate));
      if (i % 2000 == 1000) v = hostile[(i / 2000 + std::uint32_t(c)) % 4];
      std::uint32_t bits;
      std::memcpy(&bits, &v, 4);
      Put(out, bits, 4);
    }
  }
}

int RunCommand(const std::string& command) {
  const int rc = std::system(command.c_str());
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

// Looked up as the shell looks up a command, without starting one: tests ask
// a thousand times in a run.
bool HaveProgram(const std::string& name) {
  const auto runnable = [](const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name);
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (runnable(std::filesystem::path(folder.empty() ? "." : folder) / name)) return true;
  return false;
}

}  // namespace qnbtest
