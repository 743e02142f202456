// Which input streams become output streams: automatic selection, the
// `map` and `map_channel` handlers and the mapped streams, attachments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "media/base/FFLog.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb {

using namespace fileopen;

namespace {

AVFormatContext* InputContext(TCustomFFmpegOpt& task, int fileIndex) {
  return task.InputFiles[fileIndex]->Context.get();
}

}  // namespace

int TCustomFFmpegOpt::OptMap(TFileOptions* o, const std::string&, const std::string& arg) {
  std::string map = arg;
  const bool negative = !map.empty() && map[0] == '-';
  if (negative) map.erase(0, 1);
  int syncFile = -1, syncStream = 0;
  if (const auto comma = map.find(','); comma != std::string::npos) {
    const std::string sync = map.substr(comma + 1);
    map.resize(comma);
    char* p = nullptr;
    const long index = std::strtol(sync.c_str(), &p, 0);
    if (index < 0 || index >= long(InputFiles.size()))
      RaiseFatal(Format("Invalid sync file index: %d.", int(index)));
    syncFile = int(index);
    if (*p) ++p;
    AVFormatContext* s = InputContext(*this, syncFile);
    unsigned i = 0;
    while (i < s->nb_streams && MatchStreamSpecifier(s, s->streams[i], p) != 1) ++i;
    if (i == s->nb_streams)
      RaiseFatal(
          Format("Sync stream specification in map %s does not match any streams.", arg.c_str()));
    syncStream = int(i);
  }
  if (!map.empty() && map[0] == '[') {
    const auto close = map.find(']');
    if (close == std::string::npos)
      RaiseFatal(Format("Invalid output link label: %s.", map.c_str()));
    TStreamMapEntry m;
    m.LinkLabel = map.substr(1, close - 1);
    o->StreamMaps.push_back(m);
    return 0;
  }
  char* p = nullptr;
  const long file = std::strtol(map.c_str(), &p, 0);
  if (file < 0 || file >= long(InputFiles.size()))
    RaiseFatal(Format("Invalid input file index: %d.", int(file)));
  const char* specifier = *p == ':' ? p + 1 : p;
  AVFormatContext* s = InputContext(*this, int(file));
  bool matched = false;
  if (negative) {
    for (TStreamMapEntry& m : o->StreamMaps) {
      matched = true;  // an earlier map exists: a negative map that disables nothing is fine
      if (m.LinkLabel.empty() && m.FileIndex == file &&
          MatchStreamSpecifier(s, s->streams[m.StreamIndex], specifier) > 0)
        m.Disabled = 1;
    }
  } else {
    for (unsigned j = 0; j < s->nb_streams; ++j) {
      if (MatchStreamSpecifier(s, s->streams[j], specifier) != 1) continue;
      TStreamMapEntry m;
      m.FileIndex = int(file);
      m.StreamIndex = int(j);
      m.SyncFileIndex = syncFile >= 0 ? syncFile : int(file);
      m.SyncStreamIndex = syncFile >= 0 ? syncStream : int(j);
      o->StreamMaps.push_back(m);
      matched = true;
    }
  }
  if (!matched) RaiseFatal(Format("Stream map \"%s\" matches no streams.", arg.c_str()));
  return 0;
}

int TCustomFFmpegOpt::OptMapChannel(TFileOptions* o, const std::string&, const std::string& arg) {
  TChannelMapEntry m;
  int n = std::sscanf(arg.c_str(), "%d:%d.%d", &m.ChannelIndex, &m.OFileIndex, &m.OStreamIndex);
  if ((n == 1 || n == 3) && m.ChannelIndex == -1) {
    m.FileIndex = m.StreamIndex = -1;
    if (n == 1) m.OFileIndex = m.OStreamIndex = -1;
    o->AudioChannelMaps.push_back(m);
    return 0;
  }
  m = TChannelMapEntry();
  n = std::sscanf(arg.c_str(), "%d.%d.%d:%d.%d", &m.FileIndex, &m.StreamIndex, &m.ChannelIndex,
                  &m.OFileIndex, &m.OStreamIndex);
  if (n != 3 && n != 5)
    RaiseFatal("Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]");
  if (n != 5) m.OFileIndex = m.OStreamIndex = -1;
  if (m.FileIndex < 0 || m.FileIndex >= int(InputFiles.size()))
    RaiseFatal(Format("mapchan: invalid input file index: %d", m.FileIndex));
  AVFormatContext* s = InputContext(*this, m.FileIndex);
  if (m.StreamIndex < 0 || m.StreamIndex >= int(s->nb_streams))
    RaiseFatal(
        Format("mapchan: invalid input file stream index #%d.%d", m.FileIndex, m.StreamIndex));
  const AVCodecParameters* par = s->streams[m.StreamIndex]->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_AUDIO)
    RaiseFatal(
        Format("mapchan: stream #%d.%d is not an audio stream.", m.FileIndex, m.StreamIndex));
  if (m.ChannelIndex < 0 || m.ChannelIndex >= par->ch_layout.nb_channels)
    RaiseFatal(Format("mapchan: invalid audio channel #%d.%d.%d", m.FileIndex, m.StreamIndex,
                      m.ChannelIndex));
  o->AudioChannelMaps.push_back(m);
  return 0;
}

TTargetNorm TCustomFFmpegOpt::GuessInputNorm() {
  for (const auto& ist : InputStreams) {
    const AVStream* st = ist->Stream;
    if (!st || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !st->r_frame_rate.den) continue;
    const long rate = std::lrint(st->r_frame_rate.num * 1000.0 / st->r_frame_rate.den);
    if (rate == 25000) return tnPAL;
    if (rate == 29970 || rate == 23976) return tnNTSC;
  }
  return tnUnknown;
}

namespace fileopen {

bool TypeDisabled(const TFileOptions& o, AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return o.VideoDisable;
    case AVMEDIA_TYPE_AUDIO:
      return o.AudioDisable;
    case AVMEDIA_TYPE_SUBTITLE:
      return o.SubtitleDisable;
    case AVMEDIA_TYPE_DATA:
      return o.DataDisable;
    default:
      return false;
  }
}

namespace {

AVCodecID GuessCodec(AVFormatContext* oc, AVMediaType type) {
  return ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
}

const AVCodecParameters* Par(const TCustomFFmpegOpt& task, int index) {
  return task.InputStreams[index]->Stream->codecpar;
}

// The largest picture wins; attached pictures only when the muxer wants them.
int ChooseVideo(TCustomFFmpegOpt& task, AVFormatContext* oc, TCandidates c) {
  if (GuessCodec(oc, AVMEDIA_TYPE_VIDEO) == AV_CODEC_ID_NONE) return -1;
  const bool wantsPictures = ff::avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0) ==
                             MKTAG('A', 'P', 'I', 'C');
  int64_t best = 0;
  int chosen = -1;
  for (int i = c.first; i < c.first + c.count; ++i) {
    const AVStream* st = task.InputStreams[i]->Stream;
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    const bool picture = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
    if (wantsPictures && !picture) continue;
    const int64_t score =
        picture && !wantsPictures ? 1 : int64_t(st->codecpar->width) * st->codecpar->height;
    if (score > best) {
      best = score;
      chosen = i;
    }
  }
  return chosen;
}

// The stream with the most channels wins, the first one on a tie.
int ChooseAudio(TCustomFFmpegOpt& task, AVFormatContext* oc, TCandidates c) {
  if (GuessCodec(oc, AVMEDIA_TYPE_AUDIO) == AV_CODEC_ID_NONE) return -1;
  int best = 0, chosen = -1;
  for (int i = c.first; i < c.first + c.count; ++i) {
    const AVCodecParameters* par = Par(task, i);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->ch_layout.nb_channels > best) {
      best = par->ch_layout.nb_channels;
      chosen = i;
    }
  }
  return chosen;
}

// Text and bitmap subtitles do not convert into each other.
bool SubtitlesCompatible(AVCodecID in, AVCodecID out) {
  const AVCodecDescriptor* a = ff::avcodec_descriptor_get(in);
  const AVCodecDescriptor* b = ff::avcodec_descriptor_get(out);
  const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
  if (!a || !b || !(a->props & kinds) || !(b->props & kinds)) return true;
  return (a->props & kinds) & (b->props & kinds);
}

int ChooseSubtitle(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, TCandidates c) {
  const TSpecifiedValue* named = TCustomFFmpegOpt::MatchPerType(o.CodecNames, 's');
  const AVCodec* encoder = ff::avcodec_find_encoder(oc->oformat->subtitle_codec);
  if (!encoder && !named) return -1;
  for (int i = c.first; i < c.first + c.count; ++i) {
    const AVCodecParameters* par = Par(task, i);
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE &&
        (named || SubtitlesCompatible(par->codec_id, oc->oformat->subtitle_codec)))
      return i;
  }
  return -1;
}

int ChooseData(TCustomFFmpegOpt& task, AVFormatContext* oc, TCandidates c) {
  const AVCodecID id = GuessCodec(oc, AVMEDIA_TYPE_DATA);
  if (id == AV_CODEC_ID_NONE) return -1;
  for (int i = c.first; i < c.first + c.count; ++i) {
    const AVCodecParameters* par = Par(task, i);
    if (par->codec_type == AVMEDIA_TYPE_DATA && par->codec_id == id) return i;
  }
  return -1;
}

}  // namespace

TCandidates SelectionCandidates(const TCustomFFmpegOpt& task, bool join, int fileIndex) {
  if (fileIndex >= 0) {
    const TInputFileRec& f = *task.InputFiles[fileIndex];
    return {f.IstIndex, f.StreamCount};
  }
  if (join) return SelectionCandidates(task, false, 0);
  return {0, int(task.InputStreams.size())};
}

int ChooseAutomatically(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                        TCandidates candidates, AVMediaType type) {
  if (TypeDisabled(o, type)) return -1;
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return ChooseVideo(task, oc, candidates);
    case AVMEDIA_TYPE_AUDIO:
      return ChooseAudio(task, oc, candidates);
    case AVMEDIA_TYPE_SUBTITLE:
      return ChooseSubtitle(task, o, oc, candidates);
    case AVMEDIA_TYPE_DATA:
      return ChooseData(task, oc, candidates);
    default:
      return -1;
  }
}

void SelectStreamsAutomatically(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                TCandidates candidates) {
  for (AVMediaType type :
       {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE, AVMEDIA_TYPE_DATA}) {
    const int chosen = ChooseAutomatically(task, o, oc, candidates, type);
    if (chosen >= 0) NewStreamOfType(task, o, oc, type, chosen);
  }
}

int CreateMappedStreams(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, bool join) {
  for (const TStreamMapEntry& m : o.StreamMaps) {
    if (m.Disabled) continue;
    if (!m.LinkLabel.empty()) {
      if (BindLabeledGraphOutput(task, o, oc, m.LinkLabel) < 0) return -1;
      continue;
    }
    const int source = task.InputFiles[m.FileIndex]->IstIndex + m.StreamIndex;
    const TInputStreamRec& ist = *task.InputStreams[source];
    const AVMediaType type = ist.Stream->codecpar->codec_type;
    if ((join && ist.FileIndex != 0) || TypeDisabled(o, type)) continue;
    if (!NewStreamOfType(task, o, oc, type, source)) {
      task.LastErrorText =
          Format("Cannot map stream #%d:%d - unsupported type.", m.FileIndex, m.StreamIndex);
      Log(task, llFatal, task.LastErrorText);
      return -1;
    }
  }
  return 0;
}

namespace {

// The file's content; RaiseFatal with the attachment texts when unreadable.
std::string ReadAttachment(TCustomFFmpegOpt& task, const std::string& name) {
  task.MarkReadStart();
  AVIOContext* raw = nullptr;
  const AVIOInterruptCB cb = task.ReadInterrupt();
  if (ff::avio_open2(&raw, name.c_str(), AVIO_FLAG_READ, &cb, nullptr) < 0)
    task.RaiseFatal(Format("Could not open attachment file %s.", name.c_str()));
  const IOContextPtr pb(raw);
  const int64_t size = ff::avio_size(pb.get());
  if (size <= 0) task.RaiseFatal(Format("Could not get size of the attachment %s.", name.c_str()));
  if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
    task.RaiseFatal(Format("Attachment %s too large to fit into memory.", name.c_str()));
  std::string data(size_t(size), '\0');
  const int got = ff::avio_read(pb.get(), reinterpret_cast<unsigned char*>(data.data()), int(size));
  data.resize(got > 0 ? size_t(got) : 0);
  return data;
}

std::string BaseName(const std::string& name) {
  auto pos = name.rfind('/');
  if (pos == std::string::npos) pos = name.rfind('\\');
  return pos == std::string::npos ? name : name.substr(pos + 1);
}

}  // namespace

void CreateAttachmentStreams(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  for (const std::string& name : o.AttachFiles) {
    const std::string data = ReadAttachment(task, name);
    TOutputStreamRec& ost = NewAttachmentStream(task, o, oc, -1);
    AVCodecParameters* par = ost.Stream->codecpar;
    par->extradata =
        static_cast<uint8_t*>(ff::av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
      task.RaiseFatal(Format("Attachment %s too large to fit into memory.", name.c_str()));
    std::copy(data.begin(), data.end(), par->extradata);
    par->extradata_size = int(data.size());
    ost.AttachmentFilename = name;
    ff::av_dict_set(&ost.Stream->metadata, "filename", BaseName(name).c_str(),
                    AV_DICT_DONT_OVERWRITE);
  }
}

}  // namespace fileopen
}  // namespace qnb
