#include "engine/OutputFormats.h"

#include "common/AsciiText.h"
#include "engine/ComprParams.h"

namespace qnb {

namespace {

// Opus takes surround sound in the Vorbis channel order only: 5.1 with back
// speakers, not the side ones of most 5.1 sources.
constexpr const char* kVorbisLayouts[] = {"", "", "", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};

// Quality levels 0 to 10 in each encoder's terms. The typical rates are the
// averages scripts/quality-rates.sh measures on its music corpus (44.1 kHz
// stereo); run it again after changing a scale.
// LAME's V scale, V9 (smallest) to V0 (best), in even steps.
constexpr double kLameLevels[] = {9, 8.1, 7.2, 6.3, 5.4, 4.5, 3.6, 2.7, 1.8, 0.9, 0};
constexpr int kLameKbps[] = {94, 114, 122, 139, 146, 151, 155, 159, 163, 170, 180};
// Vorbis quality, the same numbers.
constexpr double kVorbisLevels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kVorbisKbps[] = {69, 84, 99, 104, 110, 142, 195, 232, 246, 270, 338};
// The library AAC encoder's own variable-rate mode (its quality 0.1 to 2);
// M4A shares the scale and, within 1 kbit/s, the rates.
constexpr double kAacLevels[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 1.2, 1.5, 2.0};
constexpr int kAacKbps[] = {37, 52, 91, 135, 174, 192, 233, 249, 279, 300, 322};
// Opus is variable-rate by default: the level picks its target.
constexpr double kOpusLevels[] = {24, 32, 48, 64, 80, 96, 112, 128, 160, 192, 256};
constexpr int kOpusKbps[] = {33, 45, 66, 86, 106, 126, 147, 168, 210, 251, 335};

// Rows in index order. Floors and limits are kbit/s unless named otherwise.
constexpr TOutputFormat kFormats[] = {
    {.Index = 0,
     .CommandLineName = "original",
     .DisplayName = "Original",
     .MenuHint = "Do not change the source file format",
     .Extension = "",
     .Muxer = "",
     .Encoder = "",
     .BitRateApplies = true,
     // Within every encoder's range, so the source's encoder takes it as shown.
     .MinKbps = 48,
     .MaxKbps = 320},
    {.Index = 1,
     .CommandLineName = "mp3",
     .DisplayName = "MP3",
     .MenuHint = "Produce a MP3 audio file",
     .Extension = ".mp3",
     .Muxer = "mp3",
     .Encoder = "libmp3lame",
     .BitRateApplies = true,
     .MinKbps = 48,
     .MaxKbps = 320,  // the highest MPEG-1 layer 3 rate
     .Quality = {.Option = "-q:a", .Levels = kLameLevels, .TypicalKbps = kLameKbps},
     .Cover = TCoverArt::PictureStream},
    {.Index = 2,
     .CommandLineName = "ogg",
     .DisplayName = "OGG",
     .MenuHint = "Produce an OGG audio file",
     .Extension = ".ogg",
     .Muxer = "ogg",
     .Encoder = "libvorbis",
     .BitRateApplies = true,
     .MinKbps = 32,
     .MaxKbps = 500,  // the encoder's ceiling for stereo at 44.1 and 48 kHz
     .MaxSampleRate = 48000,
     .FitBitRate = true,
     .FitSampleRate = true,  // 8 kHz and up
     .Quality = {.Option = "-q:a", .Levels = kVorbisLevels, .TypicalKbps = kVorbisKbps},
     .Cover = TCoverArt::PictureComment},
    {.Index = 3,
     .CommandLineName = "aac",
     .DisplayName = "AAC",
     .MenuHint = "Produce an AAC audio file",
     .Extension = ".aac",
     .Muxer = "adts",
     .Encoder = "aac",  // a named AAC encoder replaces it when the libraries have one
     .BitRateApplies = true,
     .MinKbps = 48,
     .MaxKbps = 512,
     .Quality = {.Option = "-q:a", .Levels = kAacLevels, .TypicalKbps = kAacKbps}},
    {.Index = 4,
     .CommandLineName = "wma",
     .DisplayName = "WMA",
     .MenuHint = "Produce a WMA audio file",
     .Extension = ".wma",
     .Muxer = "asf",
     .Encoder = "wmav2",
     .BitRateApplies = true,
     .MinKbps = 48,
     .MaxKbps = 320,
     .MaxSampleRate = 48000,
     .MaxChannels = 2,
     .EstimateOverheadKbps = 10},
    {.Index = 5,
     .CommandLineName = "amr",
     .DisplayName = "AMR",
     .MenuHint = "Produce an AMR audio file",
     .Extension = ".amr",
     .Muxer = "amr",
     .Encoder = "libopencore_amrnb",
     .BitRateApplies = false,
     .Fixed = {.Channels = 1, .SampleRate = 8000, .BitRate = 12200},
     // A frame mark byte per 20 ms frame and the file's header.
     .EstimateOverheadKbps = 1},
    {.Index = 6,
     .CommandLineName = "opus",
     .DisplayName = "Opus",
     .MenuHint = "Produce an Opus audio file",
     .Extension = ".opus",
     .Muxer = "opus",  // Ogg, named for the .opus files it writes
     .Encoder = "libopus",
     .BitRateApplies = true,
     .MinKbps = 6,
     .MaxKbps = 512,    // the encoder takes at most 256 per channel
     .MaxChannels = 8,  // above 8 the encoder needs a mapping the player must know
     .FitBitRate = true,
     .FitSampleRate = true,  // 48, 24, 16, 12 or 8 kHz
     .SurroundLayouts = kVorbisLayouts,
     // The encoder's default multistream set-up puts the channels of 5.0
     // and 6.1 on the wrong speakers; its surround set-up (mapping family
     // 1, as opusenc uses) routes every layout right.
     .SurroundOptions = "-mapping_family 1",
     .Quality = {.Option = "-b:a", .Levels = kOpusLevels, .TypicalKbps = kOpusKbps},
     .Cover = TCoverArt::PictureComment},
    {.Index = 7,
     .CommandLineName = "flac",
     .DisplayName = "FLAC",
     .MenuHint = "Produce a lossless FLAC audio file",
     .Extension = ".flac",
     .Muxer = "flac",
     .Encoder = "flac",
     .BitRateApplies = false,
     .Lossless = true,
     .MaxChannels = 8,  // the most a FLAC stream has
     // The encoder takes 16 bits, or 24 bits carried in 32-bit samples.
     .Depth = {.UpTo16Bits = "s16", .Deeper = "s32"},
     .Cover = TCoverArt::PictureStream,
     // A picture block's length has 24 bits, and the block also holds the
     // picture's type, MIME type, description and size.
     .MaxCoverBytes = (1 << 24) - 256,
     // FLAC keeps roughly 55 to 60 % of the PCM size for music.
     .EstimatePcmPercent = 58},
    {.Index = 8,
     .CommandLineName = "m4a",
     .DisplayName = "M4A",
     .MenuHint = "Produce an M4A audio file",
     .Extension = ".m4a",
     .Muxer = "ipod",   // the MP4 audio file with the "M4A " brand that players expect
     .Encoder = "aac",  // as AAC: a named AAC encoder replaces it when the libraries have one
     .BitRateApplies = true,
     .MinKbps = 48,
     .MaxKbps = 512,
     .Quality = {.Option = "-q:a", .Levels = kAacLevels, .TypicalKbps = kAacKbps},
     .Cover = TCoverArt::PictureStream,
     .EstimateOverheadKbps = 2},
};

constexpr bool RowsInIndexOrder() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].Index != i) return false;
  return true;
}
static_assert(RowsInIndexOrder(), "a row's Index is its place in the table");

constexpr bool QualityScalesWhole() {
  for (const TOutputFormat& row : kFormats) {
    const std::size_t levels = row.Quality.Levels.size();
    if ((levels != 0 && levels != kMaxAudioQuality + 1) || row.Quality.TypicalKbps.size() != levels)
      return false;
  }
  return true;
}
static_assert(QualityScalesWhole(), "a quality scale has a value and a typical rate per level");
static_assert(kFormats[0].Encoder[0] == '\0', "row 0 keeps the source's format");

}  // namespace

std::span<const TOutputFormat> OutputFormats() { return kFormats; }

const TOutputFormat* FindOutputFormat(std::uint8_t index) {
  return index < std::size(kFormats) ? &kFormats[index] : nullptr;
}

const TOutputFormat* FindOutputFormatByName(const std::string& name) {
  for (const TOutputFormat& row : kFormats)
    if (SameAsciiIgnoringCase(name, row.CommandLineName)) return &row;
  return nullptr;
}

const TOutputFormat* FindOutputFormatByEncoder(const std::string& encoder) {
  if (encoder.empty()) return nullptr;
  for (const TOutputFormat& row : kFormats)
    if (row.Index > 0 && encoder == row.Encoder) return &row;
  return nullptr;
}

const TOutputFormat* FindOutputFormatByMuxer(const std::string& muxer) {
  if (muxer.empty()) return nullptr;
  for (const TOutputFormat& row : kFormats)
    if (row.Index > 0 && muxer == row.Muxer) return &row;
  return nullptr;
}

std::string OutputFormatNameList() {
  std::string text;
  for (const TOutputFormat& row : kFormats) {
    if (!text.empty()) text += &row == &kFormats[std::size(kFormats) - 1] ? " or " : ", ";
    text += row.CommandLineName;
  }
  return text;
}

}  // namespace qnb
