/*
 * Builds and checks multichannel WAV test material in which each speaker position plays its own
 * tone. WriteSpeakerWav writes a 16-bit extensible WAV whose channels follow the set bits of a
 * speaker mask, each a sine at SpeakerToneHz. ReadWavChannels parses a 16-bit PCM WAV back into
 * per-channel samples and its mask. RoutingFaults then measures every source speaker's tone in
 * every decoded channel with ToneLevel and reports speakers that did not land where the decoded
 * mask puts them.
 */
#include "SpeakerTones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace qnbtest {
namespace {

constexpr std::uint64_t kFrontLeft = 0x1, kFrontRight = 0x2, kLfe = 0x8;
constexpr std::uint64_t kBackLeft = 0x10, kBackRight = 0x20, kSideLeft = 0x200, kSideRight = 0x400;

void Put(std::ofstream& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// Reads a little-endian value of up to four bytes, so bytes 44 AC 00 00 give 44100; it throws
// instead of reading past the end of a short file.
std::uint32_t Le(const std::vector<char>& b, std::size_t at, int bytes) {
  if (at + std::size_t(bytes) > b.size()) throw std::runtime_error("WAV ends early");
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + std::size_t(i)]);
  return v;
}

// The speakers of a mask, lowest bit first (the order of a WAV's channels).
std::vector<std::uint64_t> Speakers(std::uint64_t mask) {
  std::vector<std::uint64_t> list;
  // The `bit &&` test ends the loop when the bit shifts out past bit 63; mask 0x33 gives 0x1, 0x2,
  // 0x10, 0x20.
  for (std::uint64_t bit = 1; bit && bit <= mask; bit <<= 1)
    if (mask & bit) list.push_back(bit);
  return list;
}

// The channel of `speaker` in the decoded file, or of its stand-in on the
// same side; -1 when it has neither.
int ChannelOf(std::uint64_t speaker, std::uint64_t mask) {
  // Side and back speakers stand in for each other only when the speaker itself is absent. The
  // channel is the count of mask bits below the target: for mask 0x60F, kBackLeft maps to 0x200,
  // which has four bits below it, so channel 4.
  std::uint64_t target = speaker;
  if (!(mask & speaker)) {
    if (speaker == kSideLeft) target = kBackLeft;
    if (speaker == kSideRight) target = kBackRight;
    if (speaker == kBackLeft) target = kSideLeft;
    if (speaker == kBackRight) target = kSideRight;
  }
  if (!(mask & target)) return -1;
  return std::popcount(mask & (target - 1));
}

std::string Hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

double SpeakerToneHz(std::uint64_t speaker) {
  // Other speakers get 400 Hz plus 200 Hz per bit position: front left 400, front right 600, back
  // left 1200, side left 2200.
  if (speaker == kLfe) return 90.0;
  return 400.0 + 200.0 * std::countr_zero(speaker);
}

void WriteSpeakerWav(const std::filesystem::path& file, std::uint64_t mask, int sampleRate,
                     double seconds, bool named) {
  const std::vector<std::uint64_t> speakers = Speakers(mask);
  const auto channels = std::uint32_t(speakers.size());
  const auto frames = std::uint32_t(std::lround(seconds * sampleRate));
  // Two bytes per sample: 1 s of stereo at 48000 Hz is 192000 bytes.
  const std::uint32_t dataSize = frames * channels * 2;
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out.write("RIFF", 4);
  // The RIFF size counts "WAVE", the fmt chunk header, its 40-byte body, the data chunk header and
  // the data.
  Put(out, 4 + 8 + 40 + 8 + dataSize, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 40, 4);
  Put(out, 0xFFFE, 2);  // WAVE_FORMAT_EXTENSIBLE
  Put(out, channels, 2);
  Put(out, std::uint32_t(sampleRate), 4);
  Put(out, std::uint32_t(sampleRate) * channels * 2, 4);
  Put(out, channels * 2, 2);
  Put(out, 16, 2);
  // 22 bytes of extensible fields follow: valid bits, channel mask and subformat.
  Put(out, 22, 2);
  Put(out, 16, 2);  // valid bits
  // With named false the mask is 0, so the channels carry no speaker positions.
  Put(out, named ? mask : 0, 4);
  // KSDATAFORMAT_SUBTYPE_PCM
  Put(out, 1, 4);
  Put(out, 0x00100000, 4);
  Put(out, 0xAA000080, 4);
  Put(out, 0x719B3800, 4);
  out.write("data", 4);
  Put(out, dataSize, 4);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (const std::uint64_t speaker : speakers) {
      const double t = double(i) / sampleRate;
      const double v = 0.3 * std::sin(2 * std::numbers::pi * SpeakerToneHz(speaker) * t);
      Put(out, std::uint16_t(std::int16_t(std::lround(v * 32767))), 2);
    }
}

DecodedChannels ReadWavChannels(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
    throw std::runtime_error("not a WAV file: " + file.string());
  DecodedChannels d;
  int channels = 0, bits = 0;
  // Walks the chunks after the 12-byte RIFF header; fmt must come before data for the format
  // checks to see it.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.data() + at, 4);
    const std::uint32_t size = Le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      channels = int(Le(b, body + 2, 2));
      d.sampleRate = int(Le(b, body + 4, 4));
      bits = int(Le(b, body + 14, 2));
      // Only the extensible format carries a channel mask, at offset 20 of the fmt body.
      if (Le(b, body, 2) == 0xFFFE) d.mask = Le(b, body + 20, 4);
    } else if (id == "data") {
      if (bits != 16 || channels <= 0) throw std::runtime_error("not 16-bit PCM");
      // A data size larger than the file is cut to what is present, and a trailing partial frame
      // is dropped.
      const std::size_t end = std::min<std::size_t>(b.size(), body + size);
      d.samples.assign(std::size_t(channels), {});
      for (std::size_t p = body; p + 2 * std::size_t(channels) <= end;)
        for (auto& channel : d.samples) {
          channel.push_back(std::int16_t(Le(b, p, 2)) / 32768.0);
          p += 2;
        }
      break;
    }
    // Chunks are padded to even length, so an odd size skips one extra byte.
    at = body + size + (size & 1);
  }
  if (d.samples.empty()) throw std::runtime_error("no samples in " + file.string());
  // Without a mask, mono counts as front centre and stereo as front left and right; other counts
  // keep 0, so ChannelOf finds no channel.
  if (!d.mask) d.mask = channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
  return d;
}

// Single-bin Goertzel filter scaled to an amplitude: a sine of amplitude 0.3 at hz, with whole
// cycles, gives about 0.3. An empty channel gives 0, and the max keeps rounding from a negative
// square root.
double ToneLevel(const std::vector<double>& channel, int sampleRate, double hz) {
  const double w = 2 * std::numbers::pi * hz / sampleRate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (const double x : channel) {
    const double s = x + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return channel.empty() ? 0 : 2 * std::sqrt(std::max(power, 0.0)) / double(channel.size());
}

std::string RoutingFaults(std::uint64_t source, const DecodedChannels& decoded) {
  std::string faults;
  const std::vector<std::uint64_t> speakers = Speakers(source);
  for (const std::uint64_t speaker : speakers) {
    const double hz = SpeakerToneHz(speaker);
    const int expected = ChannelOf(speaker, decoded.mask);
    std::string where;
    double atExpected = 0, elsewhere = 0;
    for (std::size_t c = 0; c < decoded.samples.size(); ++c) {
      const double level = ToneLevel(decoded.samples[c], decoded.sampleRate, hz);
      where += " ch" + std::to_string(c) + "=" + std::to_string(level);
      if (int(c) == expected)
        atExpected = level;
      else
        elsewhere = std::max(elsewhere, level);
    }
    // A speaker is reported when it has no expected channel, when another source tone is louder on
    // that channel, when its own level is under 0.05, or when any other channel carries over a
    // tenth of it: at 0.3 the limit is 0.03.
    bool loudest = expected >= 0;
    if (loudest)
      for (const std::uint64_t other : speakers)
        if (other != speaker && ToneLevel(decoded.samples[std::size_t(expected)],
                                          decoded.sampleRate, SpeakerToneHz(other)) > atExpected)
          loudest = false;
    if (!loudest || atExpected < 0.05 || elsewhere * 10 > atExpected)
      faults += "speaker " + Hex(speaker) + " expected on ch" + std::to_string(expected) + ":" +
                where + "\n";
  }
  return faults;
}

}  // namespace qnbtest
