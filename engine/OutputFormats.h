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

// How a result keeps the source's cover picture.
enum class TCoverArt : std::uint8_t {
  None,           // the container has no place for it
  PictureStream,  // the muxer writes an attached-picture stream (ID3 APIC, MP4 covr, FLAC PICTURE)
  PictureComment  // Ogg: a METADATA_BLOCK_PICTURE Vorbis comment of the audio stream
};

// The sample formats a lossless encoder is given: the source's depth where
// the encoder has it.
struct TLosslessDepth {
  const char* UpTo16Bits = "";  // sources of 16 bits or less, and lossy ones
  const char* Deeper = "";      // 24-bit and deeper sources
};

// A format's quality scale: the levels 0 to 10 of the settings in the
// encoder's own variable-rate terms.
struct TQualityScale {
  // The option each level is written with: "-q:a" for the encoder's own
  // quality value, "-b:a" for a variable-rate target in kbit/s for two
  // channels (other counts in proportion).
  const char* Option = "";
  std::span<const double> Levels = {};  // empty: no scale; the bit rate holds
  // Typical average kbit/s of each level for 44.1 kHz stereo music, for the
  // size estimate.
  std::span<const int> TypicalKbps = {};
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
  // decides it, as AMR's fixed shape does, or has none, as a lossless one).
  bool BitRateApplies = true;
  bool Lossless = false;  // every sample kept; no bit rate (also not "copy" at bit rate 0)
  // The bit rates (kbit/s) the recipe asks for: a chosen one outside is
  // taken to the nearer end. The window's bit-rate box offers this range.
  int MinKbps = 0;
  int MaxKbps = 0;
  // What the encoder takes; the recipe fits the job to it.
  TFixedShape Fixed = {};
  int MaxSampleRate = 0;       // Hz; 0: no limit
  int MaxChannels = 0;         // 0: no limit
  bool FitBitRate = false;     // ask the encoder which bit rate near the chosen one it opens with
  bool FitSampleRate = false;  // ask the encoder which rate nearest the source's it opens with
  TLosslessDepth Depth = {};   // lossless: the sample format by the source's depth
  // The layout the encoder takes for each channel count above two (index =
  // count; empty: any), asked for by name so the channels are reordered
  // rather than taken for others.
  std::span<const char* const> SurroundLayouts = {};
  // Options that follow such a layout (the encoder's surround set-up).
  const char* SurroundOptions = "";
  TQualityScale Quality = {};
  TCoverArt Cover = TCoverArt::None;
  std::int64_t MaxCoverBytes = 0;  // the largest picture the container holds; 0: no limit
  // What a result holds besides the encoder's bit rate (kbit/s): the
  // container's headers and frame marks, for the size estimate.
  int EstimateOverheadKbps = 0;
  int EstimatePcmPercent = 0;  // lossless: the result's share of the PCM size
};

// Every row, in index order; row 0 is "Original" (keep the source's format).
std::span<const TOutputFormat> OutputFormats();

// The row of a FileFormat value; nullptr when there is none.
const TOutputFormat* FindOutputFormat(std::uint8_t index);

// The row whose command-line name equals name, ASCII case ignored; nullptr when none.
const TOutputFormat* FindOutputFormatByName(const std::string& name);

// The first chosen format (not "Original") that writes with this encoder;
// nullptr when none does. Rows that share an encoder (AAC and M4A) share
// its rules, so the first one speaks for both.
const TOutputFormat* FindOutputFormatByEncoder(const std::string& encoder);

// The first chosen format whose container is this muxer; nullptr when none.
const TOutputFormat* FindOutputFormatByMuxer(const std::string& muxer);

// "original, mp3, ogg, ... or m4a": the command-line names for texts.
std::string OutputFormatNameList();

}  // namespace qnb
