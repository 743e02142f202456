// The output formats a user can choose: one row per format, in the order of
// the format list (the row's Index is the TComprParams::FileFormat value).
// Everything that depends on the format reads its row: the settings' names,
// the naming rule's extension, the conversion recipe, the size estimate, the
// profiles' range, the command line and the window's format box and menu. A
// new format is a new row here plus the strings the recipe builds from it
// (and its test cases).
// Constant data; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qnb {

// The one shape an encoder takes whatever was chosen (AMR-NB): the recipe
// asks for exactly this. BitRate 0: no fixed shape.
struct TFixedShape {
  int Channels = 0;
  int SampleRate = 0;        // Hz
  std::int64_t BitRate = 0;  // bit/s
};

struct TOutputFormat {
  std::uint8_t Index = 0;
  const char* CommandLineName = "";  // the value of "--format": "mp3"
  const char* DisplayName = "";      // as the format list shows it: "MP3"
  const char* MenuHint = "";         // hint of the format's Options-menu entry
  const char* Extension = "";        // of the result: ".mp3"; empty: the source's own
  const char* Muxer = "";            // container the recipe names; empty: by the source
  const char* Encoder = "";          // audio encoder; empty: the codec map's choice
  // Whether the chosen bit rate reaches the encoder (false: the format
  // decides it, as AMR's fixed shape does).
  bool BitRateApplies = true;
  int MinKbps = 0;  // the recipe's bit-rate floor
  // What the encoder takes; the recipe fits the job to it.
  TFixedShape Fixed = {};
  int MaxSampleRate = 0;    // Hz; 0: no limit
  int MaxChannels = 0;      // 0: no limit
  bool FitBitRate = false;  // ask the encoder which bit rate near the chosen one it opens with
  // The size estimate's own figures (kbit/s); they differ from the recipe's
  // on purpose. 0 means none.
  int EstimateMinKbps = 0;       // floor with original or stereo channels
  int EstimateMinMonoKbps = 0;   // floor with mono
  int EstimateFixedKbps = 0;     // replaces the bit rate
  int EstimateOverheadKbps = 0;  // container overhead added to the bit rate
};

// Every row, in index order; row 0 is "Original" (keep the source's format).
std::span<const TOutputFormat> OutputFormats();

// The row of a FileFormat value; nullptr when there is none.
const TOutputFormat* FindOutputFormat(std::uint8_t index);

// The row whose command-line name equals name, ASCII case ignored; nullptr when none.
const TOutputFormat* FindOutputFormatByName(const std::string& name);

// The first chosen format (not "Original") that writes with this encoder;
// nullptr when none does.
const TOutputFormat* FindOutputFormatByEncoder(const std::string& encoder);

// "original, mp3, ogg, aac, wma or amr": the command-line names for texts.
std::string OutputFormatNameList();

}  // namespace qnb
