// Metadata of a new output file: metadata maps, chapters, the copies from the
// inputs, the picture comment and the `metadata` values.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb::fileopen {
namespace {

// A metadata specifier: type g (global), s (streams), c (chapter), p (program).
struct TMetadataSpecifier {
  char type = 'g';
  int index = 0;
  std::string streamSpecifier;
};

TMetadataSpecifier ParseMetadataSpecifier(TCustomFFmpegOpt& task, const std::string& text) {
  TMetadataSpecifier m;
  if (text.empty()) return m;
  m.type = text[0];
  const std::string rest = text.substr(1);
  switch (m.type) {
    case 'g':
      break;
    case 's':
      if (!rest.empty() && rest[0] != ':')
        task.RaiseFatal(Format("Invalid metadata specifier %s.", rest.c_str()));
      m.streamSpecifier = rest.empty() ? "" : rest.substr(1);
      break;
    case 'c':
    case 'p':
      if (!rest.empty() && rest[0] == ':') m.index = int(std::strtol(rest.c_str() + 1, nullptr, 0));
      break;
    default:
      task.RaiseFatal(Format("Invalid metadata type %c.", m.type));
  }
  return m;
}

bool StreamMatches(TCustomFFmpegOpt& task, AVFormatContext* s, AVStream* st,
                   const std::string& specifier) {
  const int ret = MatchStreamSpecifier(s, st, specifier);
  if (ret < 0) task.RaiseFatal("check_stream_specifier: " + ErrorText(ret));
  return ret > 0;
}

// The global, chapter or program dictionary of a context (not streams).
AVDictionary** MetaOf(TCustomFFmpegOpt& task, AVFormatContext* s, const TMetadataSpecifier& m) {
  auto check = [&](unsigned count, const char* what) {
    if (m.index < 0 || m.index >= int(count))
      task.RaiseFatal(Format("Invalid %s index %d while processing metadata maps.", what, m.index));
  };
  switch (m.type) {
    case 'c':
      check(s->nb_chapters, "chapter");
      return &s->chapters[m.index]->metadata;
    case 'p':
      check(s->nb_programs, "program");
      return &s->programs[m.index]->metadata;
    default:
      return &s->metadata;
  }
}

void CopyMetadataMap(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                     const std::string& outSpecifier, const std::string& inSpecifier,
                     AVFormatContext* ic) {
  const TMetadataSpecifier in = ParseMetadataSpecifier(task, inSpecifier);
  const TMetadataSpecifier out = ParseMetadataSpecifier(task, outSpecifier);
  if (!ic) {
    if (out.type == 'g' || outSpecifier.empty()) o.MetadataGlobalManual = 1;
    if (out.type == 's' || outSpecifier.empty()) o.MetadataStreamsManual = 1;
    if (out.type == 'c' || outSpecifier.empty()) o.MetadataChaptersManual = 1;
    return;
  }
  for (const TMetadataSpecifier* m : {&in, &out}) {
    if (m->type == 'g') o.MetadataGlobalManual = 1;
    if (m->type == 's') o.MetadataStreamsManual = 1;
    if (m->type == 'c') o.MetadataChaptersManual = 1;
  }
  AVDictionary** source = nullptr;
  if (in.type == 's') {
    for (unsigned i = 0; i < ic->nb_streams && !source; ++i)
      if (StreamMatches(task, ic, ic->streams[i], in.streamSpecifier))
        source = &ic->streams[i]->metadata;
    if (!source)
      task.RaiseFatal(
          Format("Stream specifier %s does not match  any streams.", in.streamSpecifier.c_str()));
  } else {
    source = MetaOf(task, ic, in);
  }
  if (out.type != 's') {
    ff::av_dict_copy(MetaOf(task, oc, out), *source, AV_DICT_DONT_OVERWRITE);
    return;
  }
  for (unsigned i = 0; i < oc->nb_streams; ++i)
    if (StreamMatches(task, oc, oc->streams[i], out.streamSpecifier))
      ff::av_dict_copy(&oc->streams[i]->metadata, *source, AV_DICT_DONT_OVERWRITE);
}

void ApplyMetadataMaps(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  for (const TSpecifiedValue& v : o.MetadataMap) {
    char* p = nullptr;
    const long file = std::strtol(v.Str().c_str(), &p, 0);
    if (file >= long(task.InputFiles.size()))
      task.RaiseFatal(
          Format("Invalid input file index %d while processing metadata maps", int(file)));
    AVFormatContext* ic = file >= 0 ? task.InputFiles[file]->Context.get() : nullptr;
    CopyMetadataMap(task, o, oc, v.Specifier, *p ? p + 1 : p, ic);
  }
}

void CopyChapters(TCustomFFmpegOpt& task, const TInputFileRec& in, const TOutputFileRec& out,
                  bool copyMetadata) {
  AVFormatContext* is = in.Context.get();
  AVFormatContext* os = out.Context.get();
  auto* list = static_cast<AVChapter**>(ff::av_realloc_array(
      os->chapters, size_t(is->nb_chapters) + os->nb_chapters, sizeof(AVChapter*)));
  if (!list) task.RaiseFatal("av_realloc_array() failed");
  os->chapters = list;
  const int64_t start = out.StartTime == kNoTimestamp ? 0 : out.StartTime;
  for (unsigned i = 0; i < is->nb_chapters; ++i) {
    const AVChapter* ch = is->chapters[i];
    const int64_t offset = ff::av_rescale_q(start - in.TsOffset, AV_TIME_BASE_Q, ch->time_base);
    const int64_t rt = out.RecordingTime == kUnlimitedTime
                           ? INT64_MAX
                           : ff::av_rescale_q(out.RecordingTime, AV_TIME_BASE_Q, ch->time_base);
    if (ch->end < offset) continue;
    if (rt != INT64_MAX && ch->start > rt + offset) break;
    auto* copy = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
    if (!copy) task.RaiseFatal("av_mallocz() failed");
    copy->id = ch->id;
    copy->time_base = ch->time_base;
    copy->start = std::max<int64_t>(0, ch->start - offset);
    copy->end = std::min(rt, ch->end - offset);
    if (copyMetadata) ff::av_dict_copy(&copy->metadata, ch->metadata, 0);
    os->chapters[os->nb_chapters++] = copy;
  }
}

void ApplyChapters(TCustomFFmpegOpt& task, TFileOptions& o, int outputFileIndex) {
  int file = o.ChaptersInputFile;
  if (file >= int(task.InputFiles.size())) {
    if (file != INT_MAX)
      task.RaiseFatal(Format("Invalid input file index %d in chapter mapping.", file));
    file = -1;
    for (int i = 0; i < int(task.InputFiles.size()) && file < 0; ++i)
      if (task.InputFiles[i]->Context->nb_chapters) file = i;
  }
  if (file >= 0)
    CopyChapters(task, *task.InputFiles[file], *task.OutputFiles[outputFileIndex],
                 !o.MetadataChaptersManual);
}

// Keys of a stream's metadata that describe the stream's coding, not the
// work (Matroska muxers add their statistics as tags).
bool IsTechnicalKey(const char* key) {
  static const char* const keys[] = {
      "encoder",       "language", "handler_name",     "vendor_id",       "duration",
      "creation_time", "BPS",      "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "METADATA_BLOCK_PICTURE"};
  for (const char* k : keys)
    if (ff::av_strcasecmp(key, k) == 0) return true;
  return ff::av_strncasecmp(key, "_STATISTICS_", 12) == 0;
}

bool HasTags(const AVDictionary* dict) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
    if (!IsTechnicalKey(e->key)) return true;
  return false;
}

// Ogg files (Vorbis, Opus) keep their tags on the audio stream, not the
// file; where the file has none, the first audio stream's become the
// result's own, so containers that write file tags only keep them too.
void CopyStreamTagsToFile(TCustomFFmpegOpt& task, AVFormatContext* oc, int outputFileIndex) {
  if (HasTags(task.InputFiles[0]->Context->metadata)) return;
  for (size_t i = task.OutputFiles[outputFileIndex]->OstIndex; i < task.OutputStreams.size(); ++i) {
    const TOutputStreamRec& ost = *task.OutputStreams[i];
    if (ost.SourceIndex < 0) continue;
    const AVStream* source = task.InputStreams[ost.SourceIndex]->Stream;
    if (source->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    const AVDictionaryEntry* e = nullptr;
    while ((e = ff::av_dict_get(source->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
      if (!IsTechnicalKey(e->key))
        ff::av_dict_set(&oc->metadata, e->key, e->value, AV_DICT_DONT_OVERWRITE);
    return;
  }
}

void CopyInputMetadata(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                       int outputFileIndex) {
  if (!o.MetadataGlobalManual && !task.InputFiles.empty()) {
    ff::av_dict_copy(&oc->metadata, task.InputFiles[0]->Context->metadata, AV_DICT_DONT_OVERWRITE);
    if (o.RecordingTime != Unlimited) ff::av_dict_set(&oc->metadata, "duration", nullptr, 0);
    ff::av_dict_set(&oc->metadata, "creation_time", nullptr, 0);
    CopyStreamTagsToFile(task, oc, outputFileIndex);
  }
  if (o.MetadataStreamsManual) return;
  for (size_t i = task.OutputFiles[outputFileIndex]->OstIndex; i < task.OutputStreams.size(); ++i) {
    TOutputStreamRec& ost = *task.OutputStreams[i];
    if (ost.SourceIndex < 0) continue;
    ff::av_dict_copy(&ost.Stream->metadata, task.InputStreams[ost.SourceIndex]->Stream->metadata,
                     AV_DICT_DONT_OVERWRITE);
    if (!ost.StreamCopy) ff::av_dict_set(&ost.Stream->metadata, "encoder", nullptr, 0);
  }
}

void ApplyMetadataValues(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  for (const TSpecifiedValue& v : o.Metadata) {
    const std::string& text = v.Str();
    const auto eq = text.find('=');
    if (eq == std::string::npos)
      task.RaiseFatal(Format("No \"=\" character in metadata string %s.", text.c_str()));
    const std::string key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    const char* val = value.empty() ? nullptr : value.c_str();  // empty removes the key
    const TMetadataSpecifier m = ParseMetadataSpecifier(task, v.Specifier);
    if (m.type == 's') {
      for (unsigned j = 0; j < oc->nb_streams; ++j)
        if (StreamMatches(task, oc, oc->streams[j], m.streamSpecifier))
          ff::av_dict_set(&oc->streams[j]->metadata, key.c_str(), val, 0);
    } else if (m.type == 'g') {
      ff::av_dict_set(&oc->metadata, key.c_str(), val, 0);
    } else if (m.type == 'c') {
      if (m.index < 0 || m.index >= int(oc->nb_chapters))
        task.RaiseFatal(Format("Invalid chapter index %d in metadata specifier.", m.index));
      ff::av_dict_set(&oc->chapters[m.index]->metadata, key.c_str(), val, 0);
    } else {
      task.RaiseFatal(Format("Invalid metadata specifier %s.", v.Specifier.c_str()));
    }
  }
}

// Containers whose header always holds a creation date: without a
// "creation_time" their muxers write the clock's zero (1970 or 1904).
bool StoresCreationDate(const AVOutputFormat* format) {
  static const char* const names[] = {"asf", "asf_stream", "mov", "mp4",  "ipod",
                                      "3gp", "3g2",        "psp", "ismv", "f4v"};
  for (const char* name : names)
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

// The current time in UTC, as the muxers read "creation_time".
std::string UtcNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

void StampCreationDate(AVFormatContext* oc) {
  if (!StoresCreationDate(oc->oformat) ||
      ff::av_dict_get(oc->metadata, "creation_time", nullptr, 0))
    return;
  ff::av_dict_set(&oc->metadata, "creation_time", UtcNowText().c_str(), 0);
}

// The length of the longest start of a UTF-8 text that takes at most
// `units` UTF-16 code units, cut between characters.
size_t Utf8PrefixOfUtf16Units(const std::string& text, size_t units) {
  size_t at = 0, used = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t need = bytes == 4 ? 2 : 1;  // a surrogate pair beyond the basic plane
    if (used + need > units) break;
    used += need;
    at = std::min(text.size(), at + bytes);
  }
  return at;
}

// An ASF header keeps each tag's byte length (UTF-16 with its terminator)
// in 16 bits; a longer value would corrupt the header, so it is shortened.
void ShortenTagsForAsf(TCustomFFmpegOpt& task, AVFormatContext* oc) {
  if (std::strncmp(oc->oformat->name, "asf", 3) != 0) return;
  constexpr size_t kMaxUnits = 0xFFFF / 2 - 1;
  auto shorten = [&](AVDictionary** dict) {
    const AVDictionaryEntry* e = nullptr;
    std::vector<std::pair<std::string, std::string>> cut;
    while ((e = ff::av_dict_get(*dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
      const std::string value = e->value;
      const size_t keep = Utf8PrefixOfUtf16Units(value, kMaxUnits);
      if (keep < value.size()) cut.emplace_back(e->key, value.substr(0, keep));
    }
    for (const auto& [key, value] : cut) {
      Log(task, llWarning,
          Format("The tag %s is too long for this container; it was shortened.", key.c_str()));
      ff::av_dict_set(dict, key.c_str(), value.c_str(), 0);
    }
  };
  shorten(&oc->metadata);
  for (unsigned i = 0; i < oc->nb_streams; ++i) shorten(&oc->streams[i]->metadata);
}

}  // namespace

void ApplyMetadata(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                   int outputFileIndex) {
  ApplyMetadataMaps(task, o, oc);
  ApplyChapters(task, o, outputFileIndex);
  CopyInputMetadata(task, o, oc, outputFileIndex);
  ApplyPictureComment(task, o, oc);
  ApplyMetadataValues(task, o, oc);
  StampCreationDate(oc);
  ShortenTagsForAsf(task, oc);
}

}  // namespace qnb::fileopen
