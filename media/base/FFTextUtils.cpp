#include "media/base/FFTextUtils.h"

#include <cstdio>

#include "media/loader/FFApi.h"

namespace qnb {
namespace {

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string CodecTagText(std::uint32_t tag) {
  char buf[64];
  const char c[4] = {char(tag & 0xFF), char((tag >> 8) & 0xFF), char((tag >> 16) & 0xFF),
                     char((tag >> 24) & 0xFF)};
  bool printable = true;
  for (char ch : c) printable = printable && ch >= 32 && ch <= 126;
  if (printable)
    std::snprintf(buf, sizeof buf, "%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
  else
    std::snprintf(buf, sizeof buf, "0x%04x", tag);
  return buf;
}

}  // namespace

std::string TimeToText(std::int64_t microseconds) {
  if (microseconds == AV_NOPTS_VALUE) return "N/A";
  const std::int64_t rounded = microseconds + 5000;
  const std::int64_t s = rounded / 1000000;
  const std::int64_t m = rounded % 1000000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d.%.3d", int(s / 3600), int(s / 60 % 60),
                int(s % 60), int(m * 1000 / 1000000));
  return buf;
}

std::string TimeToText(std::int64_t value, AVRational timeBase) {
  if (value != AV_NOPTS_VALUE && timeBase.num > 0 && timeBase.den > 0)
    value = ff::av_rescale_q(value, timeBase, AVRational{1, AV_TIME_BASE});
  return TimeToText(value);
}

std::int64_t FrameDuration(AVRational frameRate) {
  if (frameRate.num != 0 && frameRate.den != 0)
    return std::int64_t(1000000) * frameRate.den / frameRate.num;
  return 1000000 / 25;
}

std::string CodecDisplayName(const AVCodecParameters* par, bool encoder) {
  const AVCodec* codec =
      encoder ? ff::avcodec_find_encoder(par->codec_id) : ff::avcodec_find_decoder(par->codec_id);
  if (codec) {
    const std::string longName = codec->long_name ? Trimmed(codec->long_name) : std::string();
    if (longName.empty()) return codec->name;
    return std::string(codec->name) + "(" + codec->long_name + ")";
  }
  if (par->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  // The parameters carry no name of their own in these libraries; the
  // registry's name for the id comes closest.
  const char* name = ff::avcodec_get_name(par->codec_id);
  if (name && par->codec_id != AV_CODEC_ID_NONE && !Trimmed(name).empty())
    return Trimmed(std::string(name).substr(0, 32));
  return CodecTagText(par->codec_tag);
}

std::string MediaTypeName(int mediaType) {
  switch (mediaType) {
    case 0:
      return "Video";
    case 1:
      return "Audio";
    case 2:
      return "Data";
    case 3:
      return "Subtitle";
    case 4:
      return "Attachment";
    default:
      return "Unknown";
  }
}

std::string DictValue(const AVDictionary* dict, const std::string& key,
                      const std::string& defaultText) {
  const AVDictionaryEntry* e = ff::av_dict_get(dict, key.c_str(), nullptr, AV_DICT_MATCH_CASE);
  return e && e->value ? e->value : defaultText;
}

}  // namespace qnb
