#include "engine/OutputFormats.h"

#include "common/AsciiText.h"

namespace qnb {

namespace {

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
     .MinKbps = 48},
    {.Index = 1,
     .CommandLineName = "mp3",
     .DisplayName = "MP3",
     .MenuHint = "Produce a MP3 audio file",
     .Extension = ".mp3",
     .Muxer = "mp3",
     .Encoder = "libmp3lame",
     .BitRateApplies = true,
     .MinKbps = 48,
     .EstimateMinKbps = 32,
     .EstimateMinMonoKbps = 32},
    {.Index = 2,
     .CommandLineName = "ogg",
     .DisplayName = "OGG",
     .MenuHint = "Produce an OGG audio file",
     .Extension = ".ogg",
     .Muxer = "ogg",
     .Encoder = "libvorbis",
     .BitRateApplies = true,
     .MinKbps = 32,
     .MaxSampleRate = 48000,
     .FitBitRate = true,
     .EstimateMinKbps = 48,
     .EstimateMinMonoKbps = 32},
    {.Index = 3,
     .CommandLineName = "aac",
     .DisplayName = "AAC",
     .MenuHint = "Produce an AAC audio file",
     .Extension = ".aac",
     .Muxer = "adts",
     .Encoder = "aac",  // a named AAC encoder replaces it when the libraries have one
     .BitRateApplies = true,
     .MinKbps = 48,
     .EstimateMinKbps = 32,
     .EstimateMinMonoKbps = 32},
    {.Index = 4,
     .CommandLineName = "wma",
     .DisplayName = "WMA",
     .MenuHint = "Produce a WMA audio file",
     .Extension = ".wma",
     .Muxer = "asf",
     .Encoder = "wmav2",
     .BitRateApplies = true,
     .MinKbps = 48,
     .MaxSampleRate = 48000,
     .MaxChannels = 2,
     .EstimateMinKbps = 24,
     .EstimateMinMonoKbps = 24,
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
     .EstimateFixedKbps = 13},
};

constexpr bool RowsInIndexOrder() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i)
    if (kFormats[i].Index != i) return false;
  return true;
}
static_assert(RowsInIndexOrder(), "a row's Index is its place in the table");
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

std::string OutputFormatNameList() {
  std::string text;
  for (const TOutputFormat& row : kFormats) {
    if (!text.empty()) text += &row == &kFormats[std::size(kFormats) - 1] ? " or " : ", ";
    text += row.CommandLineName;
  }
  return text;
}

}  // namespace qnb
