// The compression settings record: output format, bit rate or quality, channels,
// sampling rate, cut and the naming counter. A plain value, always compared
// as a whole (SettingsDiffer).
#pragma once

#include <cstdint>
#include <string>

namespace qnb {

// FileFormat values: index into the format list, the rows of OutputFormats.h.
enum TFileFormat : std::uint8_t {
  ffOriginal = 0,
  ffMP3 = 1,
  ffOGG = 2,
  ffAAC = 3,
  ffWMA = 4,
  ffAMR = 5,
  ffOpus = 6,
  ffFLAC = 7,
  ffM4A = 8,
};

// AudioChannels values.
enum TChannelChoice : std::uint8_t {
  chOriginal = 0,
  chMono = 1,
  chStereo = 2,
};

// Loudness values: left as it is, normalised to a target, or only tagged
// with ReplayGain figures.
enum TLoudnessMode : std::uint8_t {
  lmOff = 0,
  lmTarget = 1,
  lmReplayGain = 2,
};

// AudioQuality when the bit rate decides.
inline constexpr std::int32_t kBitRateMode = -1;

struct TComprParams {
  std::uint8_t FileFormat = ffOriginal;
  std::uint8_t AudioCodec = 0;    // 0 when built from the controls; kept in profiles
  std::int32_t AudioBitrate = 0;  // kbit/s
  std::uint8_t AudioChannels = chOriginal;
  std::int32_t AudioSampling = 0;  // Hz; 0 keeps the source's
  std::int32_t TrimB = 0;          // cut begin, ms; 0 when off
  std::int32_t TrimE = 0;          // cut end, ms; 0 when off
  std::int32_t NamingCounter = 0;  // raised when naming changes, so finished jobs count as changed
  // 0 to 10 (10 the best and largest): the encoder's own variable-rate
  // scale decides where the format has one; kBitRateMode: the bit rate does.
  std::int32_t AudioQuality = kBitRateMode;
  std::uint8_t Loudness = lmOff;
  std::int32_t LoudnessTarget = -160;  // tenths of LUFS
  std::int32_t TruePeakCeiling = -10;  // tenths of dBTP
  // The files of one folder share one gain from their joint loudness.
  bool LoudnessAlbum = false;

  bool operator==(const TComprParams&) const = default;
};

// The values a setting may take (a profile holding others is damaged, the
// command line refuses them): sampling rates in Hz besides 0 (the source's
// own), bit rates in kbit/s (0 copies the stream).
inline constexpr std::int32_t kMinSamplingRate = 1000;
inline constexpr std::int32_t kMaxSamplingRate = 384000;
inline constexpr std::int32_t kMaxAudioBitrate = 1024;
inline constexpr std::int32_t kMaxAudioQuality = 10;
inline constexpr std::int32_t kMinLoudnessTarget = -310;  // tenths of LUFS
inline constexpr std::int32_t kMaxLoudnessTarget = -50;
inline constexpr std::int32_t kMinTruePeakCeiling = -90;  // tenths of dBTP
inline constexpr std::int32_t kMaxTruePeakCeiling = 0;

// True when the settings ask for a quality level rather than a bit rate.
inline bool QualityMode(const TComprParams& p) { return p.AudioQuality >= 0; }

// True when the records differ in any field.
inline bool SettingsDiffer(const TComprParams& a, const TComprParams& b) { return !(a == b); }

// Name of a format as the user sees it ("Original", "MP3", ...); empty when unknown.
std::string FileFormatName(std::uint8_t fileFormat);

}  // namespace qnb
