#include "engine/SourceTypes.h"

#include <algorithm>

#include "common/AsciiText.h"
#include "common/PathNames.h"

namespace qnb {

namespace {

constexpr TSourceType kSourceTypes[] = {
    {"MP3", false, "audio/mpeg;audio/x-mp3"},
    {"WMA", false, "audio/x-ms-wma"},
    {"OGG", false, "audio/ogg;audio/x-vorbis+ogg;audio/vorbis"},
    {"M4A", false, "audio/mp4;audio/x-m4a"},
    {"WAV", false, "audio/wav;audio/x-wav;audio/vnd.wave"},
    {"AAC", false, "audio/aac;audio/x-aac"},
    {"AMR", false, "audio/amr;audio/AMR"},
    {"FLAC", false, "audio/flac;audio/x-flac"},
    {"MP4A", false, ""},
    {"OPUS", false, "audio/x-opus+ogg;audio/opus"},
    {"3GP", true, "video/3gpp"},
    {"3GPP", true, "video/3gpp"},
    {"3G2", true, "video/3gpp2"},
    {"3GP2", true, "video/3gpp2"},
    {"ASF", true, "video/x-ms-asf"},
    {"AVI", true, "video/x-msvideo;video/avi"},
    {"AVM", true, ""},
    {"AVS", true, ""},
    {"DAT", true, ""},
    {"FLV", true, "video/x-flv"},
    {"F4V", true, ""},
    {"MKV", true, "video/x-matroska"},
    {"MOV", true, "video/quicktime"},
    {"MP4", true, "video/mp4"},
    {"M4V", true, "video/x-m4v"},
    {"MP4V", true, ""},
    {"DVX", true, ""},
    {"DIVX", true, "video/divx"},
    {"XVID", true, ""},
    {"MPEG", true, "video/mpeg;video/x-mpeg"},
    {"MPG", true, "video/mpeg;video/x-mpeg"},
    {"NSV", true, "video/x-nsv"},
    {"OGM", true, "video/ogg;video/x-ogm+ogg"},
    {"RM", true, "application/vnd.rn-realmedia"},
    {"RMVB", true, "video/vnd.rn-realvideo"},
    {"TP", true, "video/mp2t"},
    {"TS", true, "video/mp2t"},
    {"VOB", true, ""},
    {"WMV", true, "video/x-ms-wmv"},
    {"WEBM", true, "video/webm"},
    {"MJP", true, ""},
    {"VP6", true, ""},
    {"VP7", true, ""},
};

}  // namespace

std::span<const TSourceType> SourceTypes() { return kSourceTypes; }

bool IsAcceptedSource(const std::string& path) {
  const std::string ext = AsciiUpper(path::Extension(path));
  if (ext.size() < 2) return false;  // "" or a lone dot
  return std::any_of(std::begin(kSourceTypes), std::end(kSourceTypes),
                     [&](const TSourceType& type) { return ext.substr(1) == type.Extension; });
}

}  // namespace qnb
