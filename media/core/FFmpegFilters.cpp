// Building and rebuilding the library filter graphs of a task.
#include "media/core/FFmpegFilters.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/StrFormat.h"
#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpegRecords.h"
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"

namespace qnb {

namespace {

// The last filter of a chain under construction and its free pad.
struct TChainEnd {
  AVFilterContext* filter;
  int pad;
};

std::string DictToOptionText(const AVDictionary* dict) {
  std::string text;
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (!text.empty()) text += ":";
    text += std::string(e->key) + "=" + e->value;
  }
  return text;
}

void LogForwarded(const char* option, const char* filter, const std::string& args) {
  GetLogger().LogFmt(nullptr, llInfo, "%s is forwarded to lavfi similarly to -af %s=%s.", option,
                     filter, args.c_str());
}

// Creates a filter, links the chain end to its input 0 and makes it the end.
int InsertFilter(AVFilterGraph* graph, TChainEnd& end, const char* filterName,
                 const std::string& name, const std::string& args) {
  AVFilterContext* ctx = nullptr;
  int ret = ff::avfilter_graph_create_filter(&ctx, ff::avfilter_get_by_name(filterName),
                                             name.c_str(), args.c_str(), nullptr, graph);
  if (ret < 0) return ret;
  ret = ff::avfilter_link(end.filter, end.pad, ctx, 0);
  if (ret < 0) return ret;
  end = {ctx, 0};
  return 0;
}

std::string LayoutArg(const AVChannelLayout& layout) {
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) return Format("0x%" PRIx64, layout.u.mask);
  char buf[64] = "";
  ff::av_channel_layout_describe(&layout, buf, sizeof buf);
  return buf;
}

}  // namespace

// Inserts "trim"/"atrim" after the chain end when a start or duration is set.
static int InsertTrim(AVFilterGraph* graph, TChainEnd& end, std::int64_t start,
                      std::int64_t duration, const std::string& name) {
  if (duration == INT64_MAX && start == AV_NOPTS_VALUE) return 0;
  const bool video =
      ff::avfilter_pad_get_type(end.filter->output_pads, end.pad) == AVMEDIA_TYPE_VIDEO;
  const char* filterName = video ? "trim" : "atrim";
  const AVFilter* trim = ff::avfilter_get_by_name(filterName);
  if (!trim) {
    GetLogger().LogFmt(nullptr, llError, "%s filter not present, cannot limit recording time.",
                       filterName);
    return AVERROR_FILTER_NOT_FOUND;
  }
  AVFilterContext* ctx = ff::avfilter_graph_alloc_filter(graph, trim, name.c_str());
  if (!ctx) return AVERROR(ENOMEM);
  int ret = 0;
  if (duration != INT64_MAX)
    ret = ff::av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
  if (ret >= 0 && start != AV_NOPTS_VALUE)
    ret = ff::av_opt_set_int(ctx, "starti", start, AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) {
    GetLogger().LogFmt(nullptr, llError, "Error configuring the %s filter", filterName);
    return ret;
  }
  ret = ff::avfilter_init_str(ctx, nullptr);
  if (ret < 0) return ret;
  ret = ff::avfilter_link(end.filter, end.pad, ctx, 0);
  if (ret < 0) return ret;
  end = {ctx, 0};
  return 0;
}

TFilterGraphRec& CreateSimpleGraph(TCustomFFmpegOpt& task, TInputStreamRec& ist,
                                   TOutputStreamRec& ost) {
  auto fg = std::make_shared<TFilterGraphRec>();
  fg->Index = int(task.FilterGraphs.size());
  auto out = std::make_unique<TOutputFilterRec>();
  out->OutputStream = &ost;
  out->Owner = fg.get();
  ost.Filter = out.get();
  auto in = std::make_unique<TInputFilterRec>();
  in->InputStream = &ist;
  in->Owner = fg.get();
  ist.Filters.push_back(in.get());
  fg->Outputs.push_back(std::move(out));
  fg->Inputs.push_back(std::move(in));
  task.FilterGraphs.push_back(std::move(fg));
  return *task.FilterGraphs.back();
}

// The input cut of the stream's file: a start when accurate seeking cuts
// what the decoder delivers before the seek point, and the input duration.
static int InsertInputTrim(TCustomFFmpegOpt& task, AVFilterGraph* graph, TChainEnd& end,
                           const TInputStreamRec& ist) {
  const TInputFileRec& f = *task.InputFiles[ist.FileIndex];
  std::int64_t tsOffset = 0;
  if (task.CopyTs) {
    tsOffset = f.StartTime == AV_NOPTS_VALUE ? 0 : f.StartTime;
    if (!task.StartAtZero && f.Context.get()->start_time != AV_NOPTS_VALUE)
      tsOffset += f.Context.get()->start_time;
  }
  const bool cutStart = f.StartTime != AV_NOPTS_VALUE && f.AccurateSeek;
  return InsertTrim(graph, end, cutStart ? tsOffset : AV_NOPTS_VALUE, f.RecordingTime,
                    Format("trim for input stream %d:%d", ist.FileIndex, ist.Stream->index));
}

static int ConfigureAudioInput(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                               TInputFilterRec& ifilter, AVFilterInOut* in) {
  TInputStreamRec& ist = *ifilter.InputStream;
  AVCodecContext* dec = ist.DecoderContext.get();
  if (dec->codec_type != AVMEDIA_TYPE_AUDIO) {
    GetLogger().Log(nullptr, llError, "Cannot connect audio filter to non audio input");
    return AVERROR(EINVAL);
  }
  AVFilterGraph* graph = fg.Graph.get();
  std::string args = Format("time_base=%d/%d:sample_rate=%d:sample_fmt=%s", 1, dec->sample_rate,
                            dec->sample_rate, ff::av_get_sample_fmt_name(dec->sample_fmt));
  if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    args += ":channel_layout=" + LayoutArg(dec->ch_layout);
  else
    args += Format(":channels=%d", dec->ch_layout.nb_channels);
  const int streamIndex = ist.Stream->index;
  std::string name =
      Format("graph %d input from stream %d:%d", fg.Index, ist.FileIndex, streamIndex);
  int ret =
      ff::avfilter_graph_create_filter(&ifilter.FilterContext, ff::avfilter_get_by_name("abuffer"),
                                       name.c_str(), args.c_str(), nullptr, graph);
  if (ret < 0) return ret;
  TChainEnd end{ifilter.FilterContext, 0};

  if (task.AudioSyncMethod > 0) {
    std::string a = Format("async=%d", task.AudioSyncMethod);
    // The threshold is single precision; compared with 0.1 it always differs.
    if (double(task.AudioDriftThreshold) != 0.1)
      a += Format(":min_hard_comp=%f", double(task.AudioDriftThreshold));
    if (!fg.Reconfiguration) a += ":first_pts=0";
    a = a.substr(0, 255);
    LogForwarded("-async", "aresample", a);
    ret = InsertFilter(graph, end, "aresample",
                       Format("graph %d %s for input stream %d:%d", fg.Index, "aresample",
                              ist.FileIndex, streamIndex),
                       a);
    if (ret < 0) return ret;
  }
  if (task.AudioVolume != 256) {
    GetLogger().Log(nullptr, llWarning,
                    "-vol has been deprecated. Use the volume audio filter instead.");
    std::string a = Format("%f", task.AudioVolume / 256.0);
    LogForwarded("-vol", "volume", a);
    ret = InsertFilter(graph, end, "volume",
                       Format("graph %d %s for input stream %d:%d", fg.Index, "volume",
                              ist.FileIndex, streamIndex),
                       a);
    if (ret < 0) return ret;
  }
  ret = InsertInputTrim(task, graph, end, ist);
  if (ret < 0) return ret;
  return ff::avfilter_link(end.filter, end.pad, in->filter_ctx, in->pad_idx);
}

// The canvas of a subtitle stream drawn onto pictures: the size of the
// largest video of its file, else the size the stream declares, else PAL.
static void ChooseCanvasSize(TCustomFFmpegOpt& task, TInputStreamRec& ist) {
  if (ist.CanvasWidth > 0 && ist.CanvasHeight > 0) return;
  int w = 0, h = 0;
  const AVFormatContext* s = task.InputFiles[ist.FileIndex]->Context.get();
  for (unsigned i = 0; i < s->nb_streams; ++i) {
    const AVCodecParameters* par = s->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    w = std::max(w, par->width);
    h = std::max(h, par->height);
  }
  if (w <= 0 || h <= 0) {
    w = ist.DecoderContext->width;
    h = ist.DecoderContext->height;
  }
  if (w <= 0 || h <= 0) {
    w = 720;
    h = 576;
  }
  ist.CanvasWidth = w;
  ist.CanvasHeight = h;
  GetLogger().LogFmt(nullptr, llInfo, "sub2video: using %dx%d canvas", w, h);
}

// A bitmap subtitle stream enters the graph as pictures of a transparent
// canvas with the subtitle drawn on it (timestamps in microseconds).
static int ConfigureSubtitleInput(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                                  TInputFilterRec& ifilter, AVFilterInOut* in) {
  TInputStreamRec& ist = *ifilter.InputStream;
  const AVCodecDescriptor* desc = ff::avcodec_descriptor_get(ist.DecoderContext->codec_id);
  // Text subtitles would need a renderer with fonts: refused with the reason.
  if (!desc || !(desc->props & AV_CODEC_PROP_BITMAP_SUB))
    task.RaiseFatalFmt(
        "Stream #%d:%d cannot be filtered as video: only picture subtitles can be drawn on a "
        "picture, not text ones",
        ist.FileIndex, ist.Stream->index);
  ChooseCanvasSize(task, ist);
  const std::string args =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=0/1", ist.CanvasWidth,
             ist.CanvasHeight, int(AV_PIX_FMT_RGB32), AV_TIME_BASE);
  const int streamIndex = ist.Stream->index;
  AVFilterGraph* graph = fg.Graph.get();
  const std::string name =
      Format("graph %d input from stream %d:%d", fg.Index, ist.FileIndex, streamIndex);
  int ret =
      ff::avfilter_graph_create_filter(&ifilter.FilterContext, ff::avfilter_get_by_name("buffer"),
                                       name.c_str(), args.c_str(), nullptr, graph);
  if (ret < 0) return ret;
  TChainEnd end{ifilter.FilterContext, 0};
  ret = InsertInputTrim(task, graph, end, ist);
  if (ret < 0) return ret;
  return ff::avfilter_link(end.filter, end.pad, in->filter_ctx, in->pad_idx);
}

static int ConfigureVideoInput(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                               TInputFilterRec& ifilter, AVFilterInOut* in) {
  TInputStreamRec& ist = *ifilter.InputStream;
  AVCodecContext* dec = ist.DecoderContext.get();
  if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
    GetLogger().Log(nullptr, llError, "Cannot connect video filter to audio input");
    return AVERROR(EINVAL);
  }
  if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE)
    return ConfigureSubtitleInput(task, fg, ifilter, in);
  // The shape of the last decoded frame, else what the demuxer found.
  if (ist.ResampleWidth <= 0 || ist.ResampleHeight <= 0) {
    ist.ResampleWidth = dec->width;
    ist.ResampleHeight = dec->height;
    ist.ResamplePixFmt = dec->pix_fmt;
  }
  if (ist.ResampleWidth <= 0 || ist.ResampleHeight <= 0 || ist.ResamplePixFmt < 0) {
    GetLogger().LogFmt(nullptr, llError, "The picture size or format of stream #%d:%d is unknown",
                       ist.FileIndex, ist.Stream->index);
    return AVERROR_INVALIDDATA;
  }
  const TInputFileRec& f = *task.InputFiles[ist.FileIndex];
  const AVRational tb = ist.FrameRate.num ? av_inv_q(ist.FrameRate) : ist.Stream->time_base;
  AVRational sar = dec->sample_aspect_ratio;
  if (!sar.den) sar = AVRational{0, 1};
  AVRational fr = ist.FrameRate;
  if (!fr.num) fr = ff::av_guess_frame_rate(f.Context.get(), ist.Stream, nullptr);
  std::string args =
      Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", ist.ResampleWidth,
             ist.ResampleHeight, ist.ResamplePixFmt, tb.num, tb.den, sar.num, sar.den);
  if (fr.num > 0 && fr.den > 0) args += Format(":frame_rate=%d/%d", fr.num, fr.den);
  const int streamIndex = ist.Stream->index;
  AVFilterGraph* graph = fg.Graph.get();
  std::string name =
      Format("graph %d input from stream %d:%d", fg.Index, ist.FileIndex, streamIndex);
  int ret =
      ff::avfilter_graph_create_filter(&ifilter.FilterContext, ff::avfilter_get_by_name("buffer"),
                                       name.c_str(), args.c_str(), nullptr, graph);
  if (ret < 0) return ret;
  TChainEnd end{ifilter.FilterContext, 0};
  if (ist.FrameRate.num) {
    ret = InsertFilter(graph, end, "setpts",
                       Format("force CFR for input from stream %d:%d", ist.FileIndex, streamIndex),
                       "N");
    if (ret < 0) return ret;
  }
  if (task.DoDeinterlace && !task.DeinterlacesBeforeFilters()) {
    ret =
        InsertFilter(graph, end, "yadif",
                     Format("deinterlace input from stream %d:%d", ist.FileIndex, streamIndex), "");
    if (ret < 0) return ret;
  }
  ret = InsertInputTrim(task, graph, end, ist);
  if (ret < 0) return ret;
  return ff::avfilter_link(end.filter, end.pad, in->filter_ctx, in->pad_idx);
}

static int ConfigureInputFilter(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                                TInputFilterRec& ifilter, AVFilterInOut* in) {
  ifilter.Name = DescribeFilterPad(in->filter_ctx, in->pad_idx, true);
  TInputStreamRec& ist = *ifilter.InputStream;
  if (!ist.Decoder) {
    GetLogger().LogFmt(nullptr, llError, "No decoder for stream #%d:%d, filtering impossible",
                       ist.FileIndex, ist.Stream->index);
    return AVERROR_DECODER_NOT_FOUND;
  }
  switch (ff::avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx)) {
    case AVMEDIA_TYPE_AUDIO:
      return ConfigureAudioInput(task, fg, ifilter, in);
    case AVMEDIA_TYPE_VIDEO:
      return ConfigureVideoInput(task, fg, ifilter, in);
    default:
      task.RaiseFatal("Never occur");
  }
}

// The aformat arguments from the encoder context, else the encoder's lists.
static std::string AudioFormatArgs(const TOutputStreamRec& ost) {
  const AVCodecContext* enc = ost.EncoderContext.get();
  const AVCodec* codec = ost.Encoder;
  std::string fmts, rates, layouts;
  if (enc->sample_fmt != AV_SAMPLE_FMT_NONE) {
    fmts = ff::av_get_sample_fmt_name(enc->sample_fmt);
  } else if (codec && codec->sample_fmts) {
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
      fmts += std::string(fmts.empty() ? "" : "|") + ff::av_get_sample_fmt_name(*p);
  }
  if (enc->sample_rate) {
    rates = Format("%d", enc->sample_rate);
  } else if (codec && codec->supported_samplerates) {
    for (const int* p = codec->supported_samplerates; *p; ++p)
      rates += (rates.empty() ? "" : "|") + Format("%d", *p);
  }
  if (enc->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
    layouts = LayoutArg(enc->ch_layout);
  } else if (codec && codec->ch_layouts) {
    for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
      layouts += (layouts.empty() ? "" : "|") + LayoutArg(*p);
  }
  std::string args;
  if (!fmts.empty()) args += "sample_fmts=" + fmts + ":";
  if (!rates.empty()) args += "sample_rates=" + rates + ":";
  if (!layouts.empty()) args += "channel_layouts=" + layouts + ":";
  return args.substr(0, 255);
}

static bool FileHasVideo(const TOutputFileRec& of) {
  AVFormatContext* s = of.Context.get();
  for (unsigned i = 0; i < s->nb_streams; ++i)
    if (s->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return true;
  return false;
}

static int ConfigureAudioOutput(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                                TOutputFilterRec& ofilter, AVFilterInOut* out) {
  TOutputStreamRec& ost = *ofilter.OutputStream;
  TOutputFileRec& of = *task.OutputFiles[ost.FileIndex];
  AVFilterGraph* graph = fg.Graph.get();
  std::string name = Format("output stream %d:%d", ost.FileIndex, ost.Index);
  int ret = ff::avfilter_graph_create_filter(&ofilter.FilterContext,
                                             ff::avfilter_get_by_name("abuffersink"), name.c_str(),
                                             nullptr, nullptr, graph);
  if (ret < 0) return ret;
  ret = ff::av_opt_set_int(ofilter.FilterContext, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;
  TChainEnd end{out->filter_ctx, out->pad_idx};
  AVCodecContext* enc = ost.EncoderContext.get();

  if (!ost.AudioChannelsMap.empty()) {
    AVChannelLayout mapped{};
    ff::av_channel_layout_default(&mapped, int(ost.AudioChannelsMap.size()));
    // The pan filter of this library separates its channel definitions by
    // "|"; a ":" would start the filter's next option and fail the graph.
    std::string a = LayoutArg(mapped);
    for (size_t i = 0; i < ost.AudioChannelsMap.size(); ++i)
      if (ost.AudioChannelsMap[i] != -1) a += Format("|c%d=c%d", int(i), ost.AudioChannelsMap[i]);
    LogForwarded("-map_channel", "pan", a);
    ret = InsertFilter(graph, end, "pan",
                       Format("pan for output stream %d:%d", ost.FileIndex, ost.Index), a);
    if (ret < 0) return ret;
  }
  if (enc->ch_layout.nb_channels && enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    ff::av_channel_layout_default(&enc->ch_layout, enc->ch_layout.nb_channels);

  const std::string formatArgs = AudioFormatArgs(ost);
  if (!formatArgs.empty()) {
    ret = InsertFilter(graph, end, "aformat",
                       Format("audio format for output stream %d:%d", ost.FileIndex, ost.Index),
                       formatArgs);
    if (ret < 0) return ret;
  }
  if (!ost.Apad.empty() && of.Shortest && FileHasVideo(of)) {
    LogForwarded("-apad", "apad", ost.Apad);
    ret = InsertFilter(graph, end, "apad",
                       Format("apad for output stream %d:%d", ost.FileIndex, ost.Index), ost.Apad);
    if (ret < 0) return ret;
  }
  ret = InsertTrim(graph, end, of.StartTime, of.RecordingTime,
                   Format("trim for output stream %d:%d", ost.FileIndex, ost.Index));
  if (ret < 0) return ret;
  return ff::avfilter_link(end.filter, end.pad, ofilter.FilterContext, 0);
}

// JPEG encoders take limited-range YUV only when told to accept unofficial
// output: without that, the full-range formats are the ones they can open with.
static bool FullRangeOnly(const TOutputStreamRec& ost) {
  const char* name = ost.Encoder ? ost.Encoder->name : "";
  if (std::strcmp(name, "mjpeg") != 0 && std::strcmp(name, "ljpeg") != 0) return false;
  return !ost.EncoderOpts.Has("strict") &&
         ost.EncoderContext->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL;
}

// The "format" arguments: the pixel format asked for (or kept), else the
// encoder's list; empty when anything goes.
static std::string VideoFormatArgs(const TOutputStreamRec& ost, const TInputStreamRec* ist) {
  const AVCodecContext* enc = ost.EncoderContext.get();
  if (ost.KeepPixFmt && ist) return ff::av_get_pix_fmt_name(AVPixelFormat(ist->ResamplePixFmt));
  if (enc->pix_fmt != AV_PIX_FMT_NONE) return ff::av_get_pix_fmt_name(enc->pix_fmt);
  if (!ost.Encoder || !ost.Encoder->pix_fmts) return {};
  const bool fullRange = FullRangeOnly(ost);
  std::string list;
  for (const AVPixelFormat* p = ost.Encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (fullRange &&
        (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUV422P || *p == AV_PIX_FMT_YUV444P))
      continue;
    list += std::string(list.empty() ? "" : "|") + ff::av_get_pix_fmt_name(*p);
  }
  return list;
}

static int ConfigureVideoOutput(TCustomFFmpegOpt& task, TFilterGraphRec& fg,
                                TOutputFilterRec& ofilter, AVFilterInOut* out) {
  TOutputStreamRec& ost = *ofilter.OutputStream;
  TOutputFileRec& of = *task.OutputFiles[ost.FileIndex];
  AVFilterGraph* graph = fg.Graph.get();
  std::string name = Format("output stream %d:%d", ost.FileIndex, ost.Index);
  int ret = ff::avfilter_graph_create_filter(&ofilter.FilterContext,
                                             ff::avfilter_get_by_name("buffersink"), name.c_str(),
                                             nullptr, nullptr, graph);
  if (ret < 0) return ret;
  TChainEnd end{out->filter_ctx, out->pad_idx};
  const AVCodecContext* enc = ost.EncoderContext.get();
  if (enc->width > 0 || enc->height > 0) {
    const std::string args =
        Format("%d:%d", enc->width > 0 ? enc->width : -1, enc->height > 0 ? enc->height : -1);
    ret = InsertFilter(graph, end, "scale",
                       Format("scaler for output stream %d:%d", ost.FileIndex, ost.Index), args);
    if (ret < 0) return ret;
  }
  const TInputStreamRec* ist =
      fg.IsSimple() && fg.InputCount() == 1 ? fg.Inputs[0]->InputStream : nullptr;
  const std::string formats = VideoFormatArgs(ost, ist);
  if (!formats.empty()) {
    ret = InsertFilter(graph, end, "format",
                       Format("pixel format for output stream %d:%d", ost.FileIndex, ost.Index),
                       "pix_fmts=" + formats);
    if (ret < 0) return ret;
  }
  ret = InsertTrim(graph, end, of.StartTime, of.RecordingTime,
                   Format("trim for output stream %d:%d", ost.FileIndex, ost.Index));
  if (ret < 0) return ret;
  return ff::avfilter_link(end.filter, end.pad, ofilter.FilterContext, 0);
}

int ConfigureOutputFilter(TCustomFFmpegOpt& task, TFilterGraphRec& fg, TOutputFilterRec& ofilter,
                          AVFilterInOut* out) {
  if (!ofilter.OutputStream)
    task.RaiseFatal("Filter output is not bound to a stream", TFailureKind::FilterFailed);
  ofilter.Name = DescribeFilterPad(out->filter_ctx, out->pad_idx, false);
  switch (ff::avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx)) {
    case AVMEDIA_TYPE_AUDIO:
      return ConfigureAudioOutput(task, fg, ofilter, out);
    case AVMEDIA_TYPE_VIDEO:
      return ConfigureVideoOutput(task, fg, ofilter, out);
    default:
      task.RaiseFatal("Never occur");
  }
}

// Binds a complex graph's unconnected input to an input stream.
static void BindComplexInput(TCustomFFmpegOpt& task, TFilterGraphRec& fg, AVFilterInOut* in) {
  const AVMediaType type = ff::avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
    task.RaiseFatal("Only video and audio filters supported currently.",
                    TFailureKind::FilterFailed);
  TInputStreamRec* chosen = nullptr;
  if (in->name && *in->name) {
    char* rest = nullptr;
    const long fileIndex = strtol(in->name, &rest, 0);
    if (fileIndex < 0 || fileIndex >= long(task.InputFiles.size()))
      task.RaiseFatal(Format("Invalid file index %ld in filtergraph description %s.", fileIndex,
                             fg.Description.c_str()),
                      TFailureKind::FilterFailed);
    const TInputFileRec& f = *task.InputFiles[fileIndex];
    const char* specifier = *rest == ':' ? rest + 1 : rest;
    AVFormatContext* s = f.Context.get();
    for (unsigned i = 0; i < s->nb_streams && !chosen; ++i) {
      const AVMediaType st = s->streams[i]->codecpar->codec_type;
      const bool typeOk = st == type || (type == AVMEDIA_TYPE_VIDEO && st == AVMEDIA_TYPE_SUBTITLE);
      if (typeOk && ff::avformat_match_stream_specifier(s, s->streams[i], specifier) == 1)
        chosen = task.InputStreams[f.IstIndex + i].get();
    }
    if (!chosen)
      task.RaiseFatalFmt(
          "Stream specifier \"%s\" in filtergraph description %s matches no streams.", specifier,
          fg.Description.c_str());
  } else {
    for (auto& ist : task.InputStreams)
      if (ist->DecoderContext->codec_type == type && ist->Discard) {
        chosen = ist.get();
        break;
      }
    if (!chosen)
      task.RaiseFatal(
          Format("Cannot find a matching stream for unlabeled input pad %d on filter %s",
                 in->pad_idx, in->filter_ctx->name),
          TFailureKind::FilterFailed);
  }
  chosen->Discard = 0;
  chosen->DecodingNeeded |= 2;
  chosen->Stream->discard = AVDISCARD_DEFAULT;
  auto rec = std::make_unique<TInputFilterRec>();
  rec->InputStream = chosen;
  rec->Owner = &fg;
  chosen->Filters.push_back(rec.get());
  fg.Inputs.push_back(std::move(rec));
}

// Graph-wide options of a simple graph from its output stream.
static int SetSimpleGraphOptions(AVFilterGraph* graph, const TOutputStreamRec& ost) {
  std::string sws = Format("flags=0x%X", unsigned(ost.SwsFlags));
  graph->scale_sws_opts = ff::av_strdup(sws.c_str());
  std::string swr = DictToOptionText(ost.SwrOpts.get());
  if (!swr.empty()) {
    int ret = ff::av_opt_set(graph, "aresample_swr_opts", swr.c_str(), 0);
    if (ret < 0) return ret;
  }
  // The second resampler option text of older libraries has no successor:
  // the resample options reach the graph through the resampler ones above.
  if (const char* threads = ost.EncoderOpts.Get("threads"))
    ff::av_opt_set(graph, "threads", threads, 0);
  return 0;
}

// Whether a filter of the graph can share its work across threads.
static bool AnyFilterSlices(const AVFilterGraph* graph) {
  for (unsigned i = 0; i < graph->nb_filters; ++i)
    if (graph->filters[i]->filter->flags & AVFILTER_FLAG_SLICE_THREADS) return true;
  return false;
}

// A graph's threads start with its first filter, one per core unless told
// otherwise, though audio filters seldom share their work: a simple audio
// graph is parsed with one thread first, and again with the default only
// when one of its filters can use more. In a batch of short files, starting
// and ending those threads cost more than some of the conversions.
static int ParseGraph(TFilterGraphRec& fg, bool simple, const std::string& description,
                      AVFilterInOut** in, AVFilterInOut** out) {
  const TOutputStreamRec* ost = simple ? fg.Outputs.at(0)->OutputStream : nullptr;
  const bool oneThreadFirst = ost && ost->Stream && ost->Stream->codecpar &&
                              ost->Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                              !ost->EncoderOpts.Get("threads");
  for (const bool oneThread : {true, false}) {
    if (oneThread && !oneThreadFirst) continue;
    fg.Graph.reset(ff::avfilter_graph_alloc());
    if (!fg.Graph) return AVERROR(ENOMEM);
    if (ost) {
      const int ret = SetSimpleGraphOptions(fg.Graph.get(), *ost);
      if (ret < 0) return ret;
    }
    if (oneThread) fg.Graph->nb_threads = 1;
    const int ret = ff::avfilter_graph_parse2(fg.Graph.get(), description.c_str(), in, out);
    if (ret < 0 || !oneThread || !AnyFilterSlices(fg.Graph.get())) return ret;
    ff::avfilter_inout_free(in);
    ff::avfilter_inout_free(out);
  }
  return 0;
}

int ConfigureGraph(TCustomFFmpegOpt& task, TFilterGraphRec& fg) {
  const bool firstTime = !fg.Graph;
  const bool simple = fg.IsSimple();
  const std::string description =
      simple ? fg.Outputs.at(0)->OutputStream->AvFilter : fg.Description;
  AVFilterInOut* rawIn = nullptr;
  AVFilterInOut* rawOut = nullptr;
  int ret = ParseGraph(fg, simple, description, &rawIn, &rawOut);
  FilterInOutPtr inputs(rawIn), outputs(rawOut);
  if (ret < 0) return ret;
  if (simple && (!rawIn || rawIn->next || !rawOut || rawOut->next)) {
    GetLogger().LogFmt(nullptr, llError,
                       "Simple filtergraph \"%s\" does not have exactly one input and output.",
                       description.c_str());
    return AVERROR(EINVAL);
  }
  if (!simple && firstTime)
    for (AVFilterInOut* cur = rawIn; cur; cur = cur->next) BindComplexInput(task, fg, cur);

  int i = 0;
  for (AVFilterInOut* cur = rawIn; cur; cur = cur->next, ++i) {
    if (i >= fg.InputCount()) return AVERROR(EINVAL);
    ret = ConfigureInputFilter(task, fg, *fg.Inputs[i], cur);
    if (ret < 0) return ret;
  }
  if (simple || !firstTime) {
    i = 0;
    for (AVFilterInOut* cur = rawOut; cur; cur = cur->next, ++i) {
      if (i >= fg.OutputCount()) return AVERROR(EINVAL);
      ret = ConfigureOutputFilter(task, fg, *fg.Outputs[i], cur);
      if (ret < 0) return ret;
    }
    ret = ff::avfilter_graph_config(fg.Graph.get(), nullptr);
    if (ret < 0) return ret;
  } else {
    // Each unconnected output waits for the option layer to bind a stream.
    for (AVFilterInOut* cur = outputs.release(); cur;) {
      AVFilterInOut* next = cur->next;
      cur->next = nullptr;
      auto rec = std::make_unique<TOutputFilterRec>();
      rec->Owner = &fg;
      rec->PendingOutput.reset(cur);
      fg.Outputs.push_back(std::move(rec));
      cur = next;
    }
  }
  fg.Reconfiguration = 1;
  for (auto& out : fg.Outputs) {
    TOutputStreamRec* ost = out->OutputStream;
    if (!ost || !out->FilterContext || !ost->Encoder) continue;
    if (ost->Encoder->type == AVMEDIA_TYPE_AUDIO &&
        !(ost->Encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      ff::av_buffersink_set_frame_size(out->FilterContext, ost->EncoderContext.get()->frame_size);
  }
  return 0;
}

int ConfigureComplexGraphs(TCustomFFmpegOpt& task) {
  int complexCount = 0;
  for (auto& fg : task.FilterGraphs)
    if (!fg->IsSimple()) ++complexCount;
  for (size_t i = complexCount; i < task.FilterGraphDescs.size(); ++i) {
    auto fg = std::make_shared<TFilterGraphRec>();
    fg->Index = int(task.FilterGraphs.size());
    fg->Description = task.FilterGraphDescs[i];
    task.FilterGraphs.push_back(fg);
    const int ret = ConfigureGraph(task, *fg);
    if (ret < 0) return ret;
  }
  return 0;
}

}  // namespace qnb
