// Turns the run's settings and a job's probed source into the input and
// output records of its encoder task: container, audio encoder and the
// option strings, in their exact order and text. Pure apart from asking the
// media libraries which AAC encoders exist; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/CodecMap.h"
#include "engine/ComprParams.h"
#include "media/component/EncoderRecords.h"
#include "engine/FileItem.h"

namespace qnb {

// Whether the media libraries have an encoder of this name.
using TEncoderExists = std::function<bool(const std::string& name)>;

// Asks the loaded media libraries (false for every name while they are not loaded).
bool LibraryHasEncoder(const std::string& name);

// Whether the encoder opens for this shape: rate in Hz, channels, bit rate in bit/s.
using TEncoderAccepts =
    std::function<bool(const std::string& encoder, int rate, int channels, std::int64_t bitRate)>;

// Tries the loaded media libraries' encoder (true while they are not loaded,
// so that the choice is left to the run, which reports the libraries missing).
bool LibraryAcceptsShape(const std::string& encoder, int rate, int channels, std::int64_t bitRate);

// The first of the named AAC encoders that exists, else the built-in "aac".
std::string PickAacEncoder(const TEncoderExists& exists = LibraryHasEncoder);

// Milliseconds as seconds with five decimals and a point, whatever the locale.
std::string FormatSeconds(int milliseconds);

// The text of the metadata comment that every result carries.
extern const char* const ResultComment;

struct TConversionRecipe {
  TInputOptions Input;
  TOutputOptions Output;
};

// The task records of one job: input FileName := the job's SourceFile,
// output FileName := outputFile. Where the Vorbis or WMA encoder would refuse
// the source's own rate, channels or the chosen bit rate, the nearest shape it
// takes is asked for instead, so that the job converts rather than fails.
TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderExists& exists = LibraryHasEncoder,
                              const TEncoderAccepts& accepts = LibraryAcceptsShape);

}  // namespace qnb
