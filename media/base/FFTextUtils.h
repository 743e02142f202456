// Small text helpers shared by the decoder and the core: time texts, frame
// duration, codec and media type names, dictionary look-up.
// Any thread; the library calls need the libraries loaded (FFLoad).
#pragma once

#include <cstdint>
#include <string>

#include "media/loader/FFHeaders.h"

namespace qnb {

// "hh:mm:ss.zzz" of a microsecond value, "N/A" for the no-timestamp value;
// 5000 µs are added first (rounding to milliseconds).
std::string TimeToText(std::int64_t microseconds);
// The same for a value in a time base (converted when the base is valid).
std::string TimeToText(std::int64_t value, AVRational timeBase);

// Duration of one frame at the given rate in µs (1/25 s for a zero rate).
std::int64_t FrameDuration(AVRational frameRate);

// Name of the codec of the parameters: the registered encoder's (or
// decoder's) "name(long name)", else a codec tag text.
std::string CodecDisplayName(const AVCodecParameters* par, bool encoder);

// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown".
std::string MediaTypeName(int mediaType);

// Value of an exact-key look-up, else the default text.
std::string DictValue(const AVDictionary* dict, const std::string& key,
                      const std::string& defaultText = std::string());

}  // namespace qnb
