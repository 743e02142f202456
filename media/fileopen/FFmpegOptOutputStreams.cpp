// Creation of output streams: the part common to every media type, the
// encoder choice (or stream copy) and the audio settings.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "media/base/FFLog.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb::fileopen {
namespace {

// Encoder of the new stream: the codec name given for it, "copy" for stream
// copy, or the muxer's default codec for the media type.
void ChooseEncoder(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                   TOutputStreamRec& ost) {
  AVStream* st = ost.Stream;
  std::string name;
  task.MatchPerStream(oc, st, o.CodecNames, name);
  if (name.empty()) {
    st->codecpar->codec_id =
        ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, st->codecpar->codec_type);
    ost.Encoder = ff::avcodec_find_encoder(st->codecpar->codec_id);
  } else if (name == "copy") {
    ost.StreamCopy = 1;
  } else {
    ost.Encoder = FindCodecByName(task, name, st->codecpar->codec_type, true);
    st->codecpar->codec_id = ost.Encoder->id;
  }
}

// Creates one bitstream filter per "name[=argument]" of the comma-separated text.
void CreateBitstreamFilters(TCustomFFmpegOpt& task, const std::string& text,
                            TOutputStreamRec& ost) {
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    const auto eq = item.find('=');
    const std::string name = item.substr(0, eq);
    const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
    AVBSFContext* ctx = nullptr;
    if (!filter || ff::av_bsf_alloc(filter, &ctx) < 0)
      task.RaiseFatal(Format("Unknown bitstream filter \"%s\"", name.c_str()),
                      TFailureKind::FilterFailed);
    ost.BitstreamFilters.push_back(MakeSharedBsf(ctx));
    if (eq != std::string::npos) ost.BitstreamFilterArgs.Set(name.c_str(), item.c_str() + eq + 1);
  }
}

// "-frames" without a specifier is meant for video.
void WarnUnspecificFrames(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                          AVMediaType type) {
  if (type == AVMEDIA_TYPE_VIDEO) return;
  for (unsigned i = 0; i + 1 < oc->nb_streams; ++i)
    if (oc->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return;  // warned already
  for (const TSpecifiedValue& v : o.MaxFrames)
    if (v.Specifier.empty()) {
      Log(task, llWarning,
          "Applying unspecific -frames to non video streams, maybe you meant -vframes ?");
      return;
    }
}

void ApplyEncoderSettings(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                          TOutputStreamRec& ost) {
  AVStream* st = ost.Stream;
  AVCodecContext* enc = ost.EncoderContext.get();
  ost.MaxFrames = INT64_MAX;
  task.MatchPerStream(oc, st, o.MaxFrames, ost.MaxFrames);
  WarnUnspecificFrames(task, o, oc, st->codecpar->codec_type);
  ost.CopyPriorStart = -1;
  task.MatchPerStream(oc, st, o.CopyPriorStart, ost.CopyPriorStart);
  std::string text;
  task.MatchPerStream(oc, st, o.BitstreamFilters, text);
  if (!text.empty()) CreateBitstreamFilters(task, text, ost);
  text.clear();
  task.MatchPerStream(oc, st, o.CodecTags, text);
  if (!text.empty()) enc->codec_tag = ParseCodecTag(text);
  double q = -1;
  task.MatchPerStream(oc, st, o.QscaleList, q);
  if (q >= 0) {
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = int(std::lrint(FF_QP2LAMBDA * q));
  }
  task.MatchPerStream(oc, st, o.Disposition, ost.Disposition);
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

void CopyResamplerOptions(TFileOptions& o, TOutputStreamRec& ost) {
  if (SwsContext* sws = o.Group->SwsOpts.get())
    ff::av_opt_get_int(sws, "sws_flags", 0, &ost.SwsFlags);
  ost.SwrOpts.Merge(o.Group->SwrOpts.get());
  if (ost.Encoder && ff::av_get_exact_bits_per_sample(ost.Encoder->id) == 24)
    ost.SwrOpts.Set("output_sample_bits", "24");
  ost.ResampleOpts.Merge(o.Group->ResampleOpts.get());
}

// The text of a filter script file; RaiseFatal when it cannot be read.
std::string ReadFilterScript(TCustomFFmpegOpt& task, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  if (!in || !(text << in.rdbuf()))
    task.RaiseFatal("get_ost_filters() failed", TFailureKind::FilterFailed);
  return text.str();
}

}  // namespace

TOutputStreamRec& NewOutputStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                  AVMediaType type, int source) {
  AVStream* st = ff::avformat_new_stream(oc, nullptr);
  if (!st) task.RaiseFatal("Could not alloc stream.");
  const int index = int(oc->nb_streams) - 1;
  if (index < int(o.StreamidMap.size())) st->id = o.StreamidMap[index];
  st->codecpar->codec_type = type;
  auto rec = std::make_shared<TOutputStreamRec>();
  task.OutputStreams.push_back(rec);
  TOutputStreamRec& ost = *rec;
  ost.FileIndex = int(task.OutputFiles.size()) - 1;
  ost.Index = index;
  ost.Stream = st;
  ost.LastWrittenPts = ost.LastWrittenDts = kNoTimestamp;
  ChooseEncoder(task, o, oc, ost);
  ost.EncoderContext = MakeSharedCodecContext(ff::avcodec_alloc_context3(ost.Encoder));
  if (!ost.EncoderContext) task.RaiseFatal("Error allocating the encoding context.");
  ost.EncoderContext->codec_type = type;
  ost.EncoderOpts =
      FilterCodecOptions(o.Group->CodecOpts.get(), ost.Encoder ? ost.Encoder->id : AV_CODEC_ID_NONE,
                         oc, st, ost.Encoder, true);
  ost.EncoderOptsCreated = 1;
  ApplyEncoderSettings(task, o, oc, ost);
  CopyResamplerOptions(o, ost);
  if (source >= 0) {
    TInputStreamRec& ist = *task.InputStreams[source];
    ost.SourceIndex = source;
    ost.SyncIst = &ist;
    ist.Discard = 0;
    ist.Stream->discard = AVDiscard(ist.UserSetDiscard);
  }
  ost.LastMuxDts = kNoTimestamp;
  return ost;
}

// Filtering and stream copy exclude each other.
void CheckCopyWithoutFilters(TCustomFFmpegOpt& task, const TOutputStreamRec& ost) {
  if (!ost.StreamCopy || (ost.Filters.empty() && ost.FiltersScript.empty())) return;
  const bool script = !ost.FiltersScript.empty();
  task.RaiseFatal(Format(
      "%s \"%s\" was defined for %s output stream %d:%d but codec copy was "
      "selected.\r\nFiltering and streamcopy cannot be used together.",
      script ? "Filtergraph script" : "Filtergraph",
      script ? ost.FiltersScript.c_str() : ost.Filters.c_str(),
      ff::av_get_media_type_string(ost.EncoderContext->codec_type), ost.FileIndex, ost.Index));
}

// The simple-graph description: the script's text, else the filter text, else the default.
std::string OutputFilterText(TCustomFFmpegOpt& task, const TOutputStreamRec& ost,
                             const char* defaultText) {
  if (!ost.Filters.empty() && !ost.FiltersScript.empty())
    task.RaiseFatal(Format("Both -filter and -filter_script set for output stream #%d:%d.",
                           ost.FileIndex, ost.Index),
                    TFailureKind::FilterFailed);
  if (!ost.FiltersScript.empty()) return ReadFilterScript(task, ost.FiltersScript);
  return ost.Filters.empty() ? defaultText : ost.Filters;
}

namespace {

void MapAudioChannels(TCustomFFmpegOpt& task, TFileOptions& o, TOutputStreamRec& ost) {
  for (const TChannelMapEntry& m : o.AudioChannelMaps) {
    if ((m.OFileIndex != -1 && m.OFileIndex != ost.FileIndex) ||
        (m.OStreamIndex != -1 && m.OStreamIndex != ost.Index))
      continue;
    if (m.ChannelIndex == -1) {
      ost.AudioChannelsMap.push_back(-1);
    } else if (ost.SourceIndex < 0) {
      Log(task, llFatal,
          Format("Cannot determine input stream for channel mapping %d.%d", ost.FileIndex,
                 ost.Index));
    } else {
      const TInputStreamRec& ist = *task.InputStreams[ost.SourceIndex];
      if (ist.FileIndex == m.FileIndex && ist.Stream->index == m.StreamIndex)
        ost.AudioChannelsMap.push_back(m.ChannelIndex);
    }
  }
}

// The layout "-channel_layout" names, so that the filter graph converts the
// source's speakers into it; with a count alone ("-ac") the filter graph
// picks the layout. A layout whose count differs from the one asked for is
// ignored.
void SetEncoderLayout(TOutputStreamRec& ost, int channels) {
  AVCodecContext* enc = ost.EncoderContext.get();
  ff::av_channel_layout_uninit(&enc->ch_layout);
  const char* named = ost.EncoderOpts.Get("channel_layout");
  const std::uint64_t mask = named ? std::strtoull(named, nullptr, 10) : 0;
  if (mask && ff::av_channel_layout_from_mask(&enc->ch_layout, mask) == 0 &&
      enc->ch_layout.nb_channels == channels)
    return;
  ff::av_channel_layout_uninit(&enc->ch_layout);
  enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
  enc->ch_layout.nb_channels = channels;
}

// A source that names no layout (a WAV without a channel mask) is taken in
// the asked layout as its channels stand, not in the libraries' guess for
// its count: converting from the guess could lose a channel (three are
// guessed as 2.1, whose LFE a 3.0 result has no place for).
void TakeUnnamedSourceLayout(TCustomFFmpegOpt& task, TOutputStreamRec& ost) {
  const AVCodecContext* enc = ost.EncoderContext.get();
  if (ost.SourceIndex < 0 || enc->ch_layout.order != AV_CHANNEL_ORDER_NATIVE) return;
  TInputStreamRec& ist = *task.InputStreams[ost.SourceIndex];
  const AVChannelLayout& named = ist.Stream->codecpar->ch_layout;
  if (named.order != AV_CHANNEL_ORDER_UNSPEC || named.nb_channels != enc->ch_layout.nb_channels)
    return;
  AVCodecContext* dec = ist.DecoderContext.get();
  ff::av_channel_layout_uninit(&dec->ch_layout);
  if (ff::av_channel_layout_copy(&dec->ch_layout, &enc->ch_layout) < 0) return;
  ist.ResampleChannelLayout = enc->ch_layout.u.mask;
}

}  // namespace

TOutputStreamRec& NewAudioStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                 int source) {
  TOutputStreamRec& ost = NewOutputStream(task, o, oc, AVMEDIA_TYPE_AUDIO, source);
  AVStream* st = ost.Stream;
  AVCodecContext* enc = ost.EncoderContext.get();
  task.MatchPerStream(oc, st, o.FilterScripts, ost.FiltersScript);
  task.MatchPerStream(oc, st, o.Filters, ost.Filters);
  CheckCopyWithoutFilters(task, ost);
  if (ost.StreamCopy) return ost;
  int channels = 0;
  task.MatchPerStream(oc, st, o.AudioChannels, channels);
  if (channels > 0) {
    SetEncoderLayout(ost, channels);
    TakeUnnamedSourceLayout(task, ost);
  }
  std::string sampleFmt;
  task.MatchPerStream(oc, st, o.SampleFmts, sampleFmt);
  if (!sampleFmt.empty() &&
      (enc->sample_fmt = ff::av_get_sample_fmt(sampleFmt.c_str())) == AV_SAMPLE_FMT_NONE)
    task.RaiseFatal(Format("Invalid sample format \"%s\"", sampleFmt.c_str()));
  task.MatchPerStream(oc, st, o.AudioSampleRate, enc->sample_rate);
  task.MatchPerStream(oc, st, o.Apad, ost.Apad);
  ost.AvFilter = OutputFilterText(task, ost, "anull");
  MapAudioChannels(task, o, ost);
  return ost;
}

TOutputStreamRec& NewSubtitleStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                    int source) {
  TOutputStreamRec& ost = NewOutputStream(task, o, oc, AVMEDIA_TYPE_SUBTITLE, source);
  task.MatchPerStream(oc, ost.Stream, o.CopyInitialNonkeyframes, ost.CopyInitialNonkeyframes);
  if (ost.StreamCopy) return ost;
  std::string size;
  task.MatchPerStream(oc, ost.Stream, o.FrameSizes, size);
  AVCodecContext* enc = ost.EncoderContext.get();
  if (!size.empty() && ff::av_parse_video_size(&enc->width, &enc->height, size.c_str()) < 0)
    task.RaiseFatal(Format("Invalid frame size: %s.", size.c_str()));
  return ost;
}

TOutputStreamRec& NewDataStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                int source) {
  TOutputStreamRec& ost = NewOutputStream(task, o, oc, AVMEDIA_TYPE_DATA, source);
  if (!ost.StreamCopy) task.RaiseFatal("Data stream encoding not supported yet (only streamcopy)");
  return ost;
}

TOutputStreamRec& NewAttachmentStream(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                      int source) {
  TOutputStreamRec& ost = NewOutputStream(task, o, oc, AVMEDIA_TYPE_ATTACHMENT, source);
  ost.StreamCopy = 1;
  ost.Finished = 1;
  return ost;
}

TOutputStreamRec* NewStreamOfType(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                                  AVMediaType type, int source) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return &NewVideoStream(task, o, oc, source);
    case AVMEDIA_TYPE_AUDIO:
      return &NewAudioStream(task, o, oc, source);
    case AVMEDIA_TYPE_SUBTITLE:
      return &NewSubtitleStream(task, o, oc, source);
    case AVMEDIA_TYPE_DATA:
      return &NewDataStream(task, o, oc, source);
    case AVMEDIA_TYPE_ATTACHMENT:
      return &NewAttachmentStream(task, o, oc, source);
    default:
      return nullptr;
  }
}

}  // namespace qnb::fileopen
