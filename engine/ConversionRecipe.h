// Turns the run's settings and a job's probed source into the input and
// output records of its encoder task: container, audio encoder and the
// option strings, in their exact order and text. The format's rules come
// from its row of the format table (OutputFormats.h); what the encoders
// take is asked of the encoder component through the engine's port.
// Pure apart from those questions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/CodecMap.h"
#include "engine/ComprParams.h"
#include "engine/EncoderPort.h"
#include "engine/FileItem.h"
#include "engine/OutputFormats.h"
#include "media/component/EncoderRecords.h"

namespace qnb {

// Whether the media libraries have an encoder of this name.
using TEncoderExists = std::function<bool(const std::string& name)>;

// Whether the encoder opens for this shape: rate in Hz, channels, bit rate in bit/s.
using TEncoderAccepts =
    std::function<bool(const std::string& encoder, int rate, int channels, std::int64_t bitRate)>;

// The first of the named AAC encoders that exists, else the built-in "aac"
// (also when nobody is asked).
std::string PickAacEncoder(const TEncoderExists& exists);

// Milliseconds as seconds with five decimals and a point, whatever the locale.
std::string FormatSeconds(int milliseconds);

// The text of the metadata comment that every result carries.
extern const char* const ResultComment;

struct TConversionRecipe {
  TInputOptions Input;
  TOutputOptions Output;
  // What the result will lack that the source has (a cover that is
  // damaged or too large for the container); empty when nothing.
  std::string Remark;
};

// The task records of one job: input FileName := the job's SourceFile,
// output FileName := outputFile. Where the Vorbis, WMA or Opus encoder would
// refuse the source's own rate, channels or the chosen bit rate, the nearest
// shape it takes is asked for instead, so that the job converts rather than
// fails. In quality mode an encoder with a quality scale gets its level
// (OutputFormats.h) in place of the bit rate. A lossless format gets the source's sample depth
// where its encoder has it. A source with a cover picture (the job's PictureStream) keeps it where
// the container has a place for it; the Remark says when a cover stays out because it is damaged or
// too large for the container. Without `exists` no named AAC encoder is taken; without `accepts`
// every shape counts as taken.
TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderExists& exists = {},
                              const TEncoderAccepts& accepts = {});

// The same, asking the encoder component (the engine's port) about the encoders.
TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderQuery& encoders);

// The bit rate (kbit/s) the recipe asks of an encoder that follows `rules`
// for a chosen one: the chosen one within the row's range.
int RecipeKbps(const TOutputFormat& rules, int chosenKbps);

// The bit rate (bit/s) BuildRecipe asks the job's encoder for, fitted to what
// the encoder takes; in quality mode the level's target or typical average;
// 0 when the audio is copied or the format decides without one (lossless).
std::int64_t RecipeBitRate(const TComprParams& params, const TFileItem& job,
                           const TCodecMap& codecMap, const TEncoderAccepts& accepts = {});
std::int64_t RecipeBitRate(const TComprParams& params, const TFileItem& job,
                           const TCodecMap& codecMap, const TEncoderQuery& encoders);

}  // namespace qnb
