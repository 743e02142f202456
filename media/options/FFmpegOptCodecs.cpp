#include "media/options/FFmpegOptCodecs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "media/base/FFLog.h"
#include "media/loader/FFApi.h"

namespace qnb {

const AVCodec* FindCodecByName(TFFTaskFailure& task, const std::string& name, AVMediaType type,
                               bool encoder) {
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec = encoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                                 : ff::avcodec_find_decoder_by_name(name.c_str());
  if (!codec) {
    if (const AVCodecDescriptor* d = ff::avcodec_descriptor_get_by_name(name.c_str())) {
      codec = encoder ? ff::avcodec_find_encoder(d->id) : ff::avcodec_find_decoder(d->id);
      if (codec)
        GetLogger().LogFmt(&task, llVerbose, "Matched %s \"%s\" for codec \"%s\".", kind,
                           codec->name, d->name);
    }
  }
  if (!codec) task.RaiseFatal(Format("Unknown %s \"%s\"", kind, name.c_str()));
  if (codec->type != type) task.RaiseFatal(Format("Invalid %s type \"%s\"", kind, name.c_str()));
  return codec;
}

int MatchStreamSpecifier(AVFormatContext* s, AVStream* st, const std::string& specifier) {
  return ff::avformat_match_stream_specifier(s, st, specifier.c_str());
}

TDict FilterCodecOptions(const AVDictionary* opts, AVCodecID id, AVFormatContext* s, AVStream* st,
                         const AVCodec* codec, bool output) {
  TDict result;
  int flags = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  char prefix = 0;
  if (!codec) codec = output ? ff::avcodec_find_encoder(id) : ff::avcodec_find_decoder(id);
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      prefix = 'v';
      flags |= AV_OPT_FLAG_VIDEO_PARAM;
      break;
    case AVMEDIA_TYPE_AUDIO:
      prefix = 'a';
      flags |= AV_OPT_FLAG_AUDIO_PARAM;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      prefix = 's';
      flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
      break;
    default:
      break;
  }
  const AVClass* cc = ff::avcodec_get_class();
  const AVClass* pc = codec ? codec->priv_class : nullptr;
  const AVDictionaryEntry* t = nullptr;
  while ((t = ff::av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
    std::string key = t->key;
    const auto colon = key.find(':');
    if (colon != std::string::npos) {
      const int m = MatchStreamSpecifier(s, st, key.substr(colon + 1));
      if (m < 0) throw std::runtime_error("invalid stream specification");
      if (m == 0) continue;
      key.resize(colon);
    }
    const bool known =
        ff::av_opt_find(&cc, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) || !codec ||
        (pc && ff::av_opt_find(&pc, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ));
    if (known) {
      result.Set(key.c_str(), t->value);
    } else if (prefix && key.size() > 1 && key[0] == prefix &&
               ff::av_opt_find(&cc, key.c_str() + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)) {
      result.Set(key.c_str() + 1, t->value);
    }
  }
  return result;
}

std::vector<TDict> StreamProbeOptions(const AVDictionary* opts, AVFormatContext* s) {
  std::vector<TDict> result;
  result.reserve(s->nb_streams);
  for (unsigned i = 0; i < s->nb_streams; ++i)
    result.push_back(FilterCodecOptions(opts, s->streams[i]->codecpar->codec_id, s, s->streams[i],
                                        nullptr, false));
  return result;
}

uint32_t ParseCodecTag(const std::string& value) {
  char* tail = nullptr;
  uint32_t tag = uint32_t(std::strtol(value.c_str(), &tail, 0));
  if (tail && *tail) {
    const std::string text = value + std::string(4, '\0');
    tag = uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
          uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
  }
  return tag;
}

namespace {

// The key without its stream specifier.
std::string StripSpecifier(const char* key) {
  std::string k = key;
  const auto colon = k.find(':');
  if (colon != std::string::npos) k.resize(colon);
  return k;
}

bool UsedByAnyStream(const std::string& key, const std::vector<const AVDictionary*>& used) {
  for (const AVDictionary* d : used)
    if (d && ff::av_dict_get(d, key.c_str(), nullptr, 0)) return true;
  return false;
}

}  // namespace

int CheckUnusedCodecOptions(TFFTaskFailure& task, const AVDictionary* opts,
                            const std::vector<const AVDictionary*>& used, bool output,
                            int fileIndex, const std::string& fileName) {
  TDict unused;
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX)))
    unused.Set(StripSpecifier(e->key).c_str(), e->value);
  const AVClass* cc = ff::avcodec_get_class();
  const AVClass* fc = ff::avformat_get_class();
  const int wanted = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  const char* dir = output ? "output" : "input";
  const char* role = output ? "an encoding" : "a decoding";
  e = nullptr;
  while ((e = ff::av_dict_get(unused.get(), "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (UsedByAnyStream(e->key, used)) continue;
    const AVOption* option =
        ff::av_opt_find(&cc, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
    if (!option ||
        ff::av_opt_find(&fc, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ))
      continue;
    const char* help = option->help ? option->help : "";
    if (!(option->flags & wanted)) {
      task.LastErrorText =
          Format("Codec AVOption %s (%s) specified for %s file #%d (%s) is not %s option.", e->key,
                 help, dir, fileIndex, fileName.c_str(), role);
      GetLogger().Log(&task, llError, task.LastErrorText);
      return AVERROR(EINVAL);
    }
    if (output && std::strcmp(e->key, "gop_timecode") == 0) continue;
    GetLogger().LogFmt(
        &task, llWarning,
        "Codec AVOption %s (%s) specified for %s file #%d (%s) has not been used for any "
        "stream. The most likely reason is either wrong type (e.g. a video option with no "
        "video streams) or that it is a private option of some %s which was not actually "
        "used for any stream.",
        e->key, help, dir, fileIndex, fileName.c_str(), output ? "encoder" : "decoder");
  }
  return 0;
}

}  // namespace qnb
