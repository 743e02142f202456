// Turns the run's settings and a job's probed source into the input and
// output records of its encoder task: container, audio encoder and the
// option strings, in their exact order and text. Pure apart from asking the
// media libraries which AAC encoders exist; any thread.
#pragma once

#include <functional>
#include <string>

#include "CodecMap.h"
#include "ComprParams.h"
#include "EncoderRecords.h"
#include "FileItem.h"

namespace qnb {

// Whether the media libraries have an encoder of this name.
using TEncoderExists = std::function<bool(const std::string& name)>;

// Asks the loaded media libraries (false for every name while they are not loaded).
bool LibraryHasEncoder(const std::string& name);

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
// output FileName := outputFile.
TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderExists& exists = LibraryHasEncoder);

}  // namespace qnb
