// Codec choices and codec options shared by input opening and output
// creation: codec lookup by name, per-stream filtering of the file's codec
// options, codec tags and the check for codec options no stream took.
//
// Called on the thread that opens a task's files, with the libraries loaded.
// Failures that end the file raise FFmpegException through the task
// (RaiseFatal, which also sets its LastErrorText).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/StrFormat.h"
#include "media/base/FFOwners.h"
#include "media/base/FFUtils.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

// Looks a codec up by name, or by the codec descriptor of that name.
// kind is "decoder" or "encoder". Raises "Unknown %s "%s"" when there is
// none and "Invalid %s type "%s"" when its media type is not `type`.
const AVCodec* FindCodecByName(TFFTaskFailure& task, const std::string& name, AVMediaType type,
                               bool encoder);

// The file's codec options that apply to stream `st` of `s` and to `codec`
// (the registered decoder/encoder of `id` when null): keys with a stream
// specifier only when it matches (the specifier is removed), keys with a
// type prefix letter (a, v, s) without it. A specifier the library rejects
// throws std::runtime_error with the option layer's text for it.
TDict FilterCodecOptions(const AVDictionary* opts, AVCodecID id, AVFormatContext* s, AVStream* st,
                         const AVCodec* codec, bool output);

// The file's codec options filtered for every stream of `s` (input probing).
std::vector<TDict> StreamProbeOptions(const AVDictionary* opts, AVFormatContext* s);

// A `tag` value: a number (base prefix allowed), or when text follows the
// number, its first four characters (first character in the lowest byte).
uint32_t ParseCodecTag(const std::string& value);

// The library's stream-specifier match: > 0 match, 0 no match, < 0 invalid.
int MatchStreamSpecifier(AVFormatContext* s, AVStream* st, const std::string& specifier);

// Codec options no stream took: keys of `opts` (specifiers stripped) that no
// dictionary of `used` holds, that the codec class knows and the format class
// does not. An option of the wrong direction fails with its text in
// LastErrorText and AVERROR(EINVAL); an unused one is only a warning.
int CheckUnusedCodecOptions(TFFTaskFailure& task, const AVDictionary* opts,
                            const std::vector<const AVDictionary*>& used, bool output,
                            int fileIndex, const std::string& fileName);

}  // namespace qnb
