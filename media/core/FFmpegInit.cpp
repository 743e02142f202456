// Transcode initialisation: copy or encoder set-up, opening encoders and
// decoders, writing the headers.
#include <cstdlib>
#include <cstring>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

const char* const SeeLogText =
    "Please check error log message(reported by FFLogger) to find out more detail information.";

const char* MediaTypeDisplayName(int type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return "Video";
    case AVMEDIA_TYPE_AUDIO:
      return "Audio";
    case AVMEDIA_TYPE_DATA:
      return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
      return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "Attachment";
    default:
      return "Unknown";
  }
}

// A disposition text: flag names or numbers joined by "+" (set) or "-" (clear).
static int EvalDisposition(const std::string& text, int& flags) {
  static const struct {
    const char* name;
    int flag;
  } names[] = {{"default", AV_DISPOSITION_DEFAULT},
               {"dub", AV_DISPOSITION_DUB},
               {"original", AV_DISPOSITION_ORIGINAL},
               {"comment", AV_DISPOSITION_COMMENT},
               {"lyrics", AV_DISPOSITION_LYRICS},
               {"karaoke", AV_DISPOSITION_KARAOKE},
               {"forced", AV_DISPOSITION_FORCED},
               {"hearing_impaired", AV_DISPOSITION_HEARING_IMPAIRED},
               {"visual_impaired", AV_DISPOSITION_VISUAL_IMPAIRED},
               {"clean_effects", AV_DISPOSITION_CLEAN_EFFECTS},
               {"attached_pic", AV_DISPOSITION_ATTACHED_PIC},
               {"captions", AV_DISPOSITION_CAPTIONS},
               {"descriptions", AV_DISPOSITION_DESCRIPTIONS},
               {"metadata", AV_DISPOSITION_METADATA}};
  flags = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char sign = '+';
    if (text[pos] == '+' || text[pos] == '-') sign = text[pos++];
    const size_t end = text.find_first_of("+-", pos);
    const std::string token =
        text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end;
    int value = -1;
    for (const auto& n : names)
      if (token == n.name) value = n.flag;
    if (value < 0) {
      char* rest = nullptr;
      const long number = std::strtol(token.c_str(), &rest, 0);
      if (token.empty() || *rest) return AVERROR(EINVAL);
      value = int(number);
    }
    flags = sign == '+' ? (flags | value) : (flags & ~value);
  }
  return 0;
}

bool TCustomFFmpeg::InitializeTranscode() {
  if (TranscodeInitDone) return true;
  if (ExpectedDuration < 0) ExpectedDuration = LongestInput;
  LastErrorText.clear();
  LastFailureKind = TFailureKind::None;
  try {
    const int ret = TranscodeInit();
    if (ret < 0) {
      if (LastErrorText.empty())
        LastErrorText = ErrorText("transcode_init() error", ret) + ". " + SeeLogText;
      ReleaseStreamResources();
      return false;
    }
  } catch (const FFmpegException& e) {
    LastErrorText = e.what();
    LastFailureKind = e.Kind();
    ReleaseStreamResources();
    return false;
  } catch (const std::exception& e) {
    LastErrorText = e.what();
    ReleaseStreamResources();
    return false;
  }
  TranscodeInitDone = true;
  return true;
}

namespace {

bool RateListed(const int* rates, int rate) {
  for (const int* r = rates; *r; ++r)
    if (*r == rate) return true;
  return false;
}

bool LayoutListed(const AVChannelLayout* layouts, const AVChannelLayout& layout) {
  for (const AVChannelLayout* l = layouts; l->nb_channels; ++l)
    if (ff::av_channel_layout_compare(l, &layout) == 0) return true;
  return false;
}

// The values an audio encoder is opened with (a failed open clears some).
struct TAudioShape {
  int Rate = 0;
  AVChannelLayout Layout{};
  std::int64_t BitRate = 0;

  // The bit rate may still wait in the options the open applies.
  TAudioShape(const AVCodecContext* enc, const char* bitRateOption)
      : Rate(enc->sample_rate), BitRate(bitRateOption ? std::atoll(bitRateOption) : enc->bit_rate) {
    ff::av_channel_layout_copy(&Layout, &enc->ch_layout);
  }
  ~TAudioShape() { ff::av_channel_layout_uninit(&Layout); }
  TAudioShape(const TAudioShape&) = delete;
  TAudioShape& operator=(const TAudioShape&) = delete;
};

// Which of the values an audio encoder refused to open with, as far as its
// lists of supported values tell, with what the library said about it.
std::string EncoderRefusalText(const TAudioShape& shape, const AVCodec* codec,
                               const std::string& libraryReason) {
  std::string refused;
  const auto add = [&refused](const std::string& what) {
    refused += (refused.empty() ? "" : " and ") + what;
  };
  if (codec->supported_samplerates && !RateListed(codec->supported_samplerates, shape.Rate))
    add(Format("the sampling rate %d Hz", shape.Rate));
  if (codec->ch_layouts && !LayoutListed(codec->ch_layouts, shape.Layout))
    add(Format("%d channels", shape.Layout.nb_channels));
  if (refused.empty())
    refused = Format("%d Hz, %d channels, %lld kbit/s", shape.Rate, shape.Layout.nb_channels,
                     static_cast<long long>(shape.BitRate / 1000));
  std::string text = std::string("The ") + codec->name + " encoder refused " + refused;
  return libraryReason.empty() ? text : text + " (" + libraryReason + ")";
}

std::string VideoRefusalText(const AVCodecContext* enc, const AVCodec* codec,
                             const std::string& libraryReason) {
  const char* fmt = ff::av_get_pix_fmt_name(enc->pix_fmt);
  std::string text =
      Format("The %s encoder refused %dx%d pictures in %s at %d/%d fps", codec->name, enc->width,
             enc->height, fmt ? fmt : "?", enc->framerate.num, enc->framerate.den);
  return libraryReason.empty() ? text : text + " (" + libraryReason + ")";
}

}  // namespace

int TCustomFFmpeg::CopySubtitleHeader(TOutputStreamRec& ost, const TInputStreamRec& ist) {
  const AVCodecContext* dec = ist.DecoderContext.get();
  AVCodecContext* enc = ost.EncoderContext.get();
  if (!dec->subtitle_header || enc->subtitle_header) return 0;
  auto* header = static_cast<uint8_t*>(ff::av_mallocz(size_t(dec->subtitle_header_size) + 1));
  if (!header) return AVERROR(ENOMEM);
  std::memcpy(header, dec->subtitle_header, size_t(dec->subtitle_header_size));
  enc->subtitle_header = header;
  enc->subtitle_header_size = dec->subtitle_header_size;
  return 0;
}

static void AssignSimpleGraphSources(TCustomFFmpeg& task) {
  for (auto& fg : task.FilterGraphs) {
    if (fg->InputCount() != 1) continue;
    for (auto& out : fg->Outputs) {
      TOutputStreamRec* ost = out->OutputStream;
      if (!ost || ost->SourceIndex >= 0) continue;
      ost->SourceIndex = -1;
      for (int i = int(task.InputStreams.size()) - 1; i >= 0; --i)
        if (task.InputStreams[i].get() == fg->Inputs[0]->InputStream) {
          ost->SourceIndex = i;
          break;
        }
    }
  }
}

// A file without streams whose muxer needs some cannot be written.
int TCustomFFmpeg::CheckOutputsHaveStreams() {
  for (size_t i = 0; i < OutputFiles.size(); ++i) {
    AVFormatContext* s = OutputFiles[i]->Context.get();
    if (s->nb_streams == 0 && !(s->oformat->flags & AVFMT_NOSTREAMS)) {
      ff::av_dump_format(s, int(i), s->url, 1);
      LastErrorText = Format("Output file #%d does not contain any stream", int(i));
      GetLogger().Log(this, llError, LastErrorText);
      return AVERROR(EINVAL);
    }
  }
  return 0;
}

int TCustomFFmpeg::PrepareOutputStream(TOutputStreamRec& ost, std::string& error) {
  TInputStreamRec* ist = ost.SourceIndex >= 0 ? InputStreams[ost.SourceIndex].get() : nullptr;
  AVCodecContext* enc = ost.EncoderContext.get();
  if (ist) {
    ost.Stream->disposition = ist->Stream->disposition;
    enc->bits_per_raw_sample = ist->DecoderContext->bits_per_raw_sample;
    enc->chroma_sample_location = ist->DecoderContext->chroma_sample_location;
  } else {
    bool sameType = false;
    for (auto& other : OutputStreams)
      if (other.get() != &ost && other->FileIndex == ost.FileIndex &&
          other->Stream->codecpar->codec_type == ost.Stream->codecpar->codec_type)
        sameType = true;
    const int type = enc->codec_type;
    if (!sameType && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO))
      ost.Stream->disposition |= AV_DISPOSITION_DEFAULT;
  }
  int ret = ost.StreamCopy ? SetupStreamCopy(ost, ist) : SetupEncoder(ost, ist, error);
  if (ret < 0) return ret;
  if (!ost.Disposition.empty()) {
    int flags = 0;
    ret = EvalDisposition(ost.Disposition, flags);
    if (ret < 0) return ret;
    ost.Stream->disposition = flags;
  }
  return 0;
}

int TCustomFFmpeg::TranscodeInit() {
  std::string error;
  bool wantSdp = true;
  AssignSimpleGraphSources(*this);
  int ret = CheckOutputsHaveStreams();
  if (ret < 0) return ret;
  for (auto& fg : FilterGraphs)
    if (!fg->IsSimple() && fg->Graph) {
      ret = ff::avfilter_graph_config(fg->Graph.get(), nullptr);
      if (ret < 0) return ret;
    }
  for (auto& ost : OutputStreams) {
    if (!ost->AttachmentFilename.empty()) continue;
    ret = PrepareOutputStream(*ost, error);
    if (ret < 0) break;
  }
  if (ret >= 0) ret = OpenAllEncoders(error);
  if (ret >= 0) ret = OpenAllDecoders(error);
  if (ret >= 0) {
    DiscardUnusedPrograms();
    ret = WriteHeaders(error, wantSdp);
  }
  DumpStreamMapping();
  if (ret != 0) {
    if (!error.empty()) GetLogger().Log(this, llError, error);
    return ret;
  }
  if (!SdpFilename.empty() || wantSdp) PrintSdp();
  return 0;
}

int TCustomFFmpeg::OpenAllEncoders(std::string& error) {
  for (int n = 0; n < FirstSegmentEnd(); ++n) {
    TOutputStreamRec& ost = *OutputStreams[n];
    int ret;
    if (ost.EncodingNeeded) {
      // A subtitle encoder starts from the styles its decoder declares.
      if (ost.EncoderContext->codec_type == AVMEDIA_TYPE_SUBTITLE && ost.SourceIndex >= 0) {
        ret = InitInputStream(ost.SourceIndex, error);
        if (ret < 0) return ret;
        ret = CopySubtitleHeader(ost, *InputStreams[ost.SourceIndex]);
        if (ret < 0) {
          error = "av_malloc failed";
          return ret;
        }
      }
      ret = OpenEncoder(ost, error);
      if (ret < 0) return ret;
    } else {
      ret = ff::av_opt_set_dict(ost.EncoderContext.get(), ost.EncoderOpts.Ref());
      if (ret < 0) {
        LastErrorText = "Error setting up codec context options.";
        GetLogger().Log(this, llFatal, LastErrorText);
        return ret;
      }
    }
    if (!ost.StreamCopy) {
      ret = ff::avcodec_parameters_from_context(ost.Stream->codecpar, ost.EncoderContext.get());
      if (ret < 0) RaiseFatal("Error initializing the output stream codec context.");
      AVRational tb = ost.EncoderContext->time_base;
      ff::av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
      ost.Stream->time_base = tb;
    }
    InitBitstreamFilters(ost);
  }
  return 0;
}

// Chains the stream's bitstream filters: each takes what the one before gives,
// and the last one's output is what the muxer is told about.
void TCustomFFmpeg::InitBitstreamFilters(TOutputStreamRec& ost) {
  const AVCodecParameters* in = ost.Stream->codecpar;
  AVRational tb = ost.Stream->time_base;
  for (auto& bsf : ost.BitstreamFilters) {
    AVBSFContext* ctx = bsf.get();
    const char* name = ctx->filter->name;
    int ret = ff::avcodec_parameters_copy(ctx->par_in, in);
    ctx->time_base_in = tb;
    if (ret >= 0 && ost.BitstreamFilterArgs.Has(name))
      ret = ctx->priv_data ? ff::av_set_options_string(ctx->priv_data,
                                                       ost.BitstreamFilterArgs.Get(name), "=", ":")
                           : AVERROR(EINVAL);
    if (ret >= 0) ret = ff::av_bsf_init(ctx);
    if (ret < 0)
      RaiseFatal(ErrorText(Format("Error initializing bitstream filter: %s", name), ret),
                 TFailureKind::FilterFailed);
    in = ctx->par_out;
    tb = ctx->time_base_out;
  }
  if (ost.BitstreamFilters.empty()) return;
  if (ff::avcodec_parameters_copy(ost.Stream->codecpar, in) < 0)
    RaiseFatal("Error initializing the output stream codec parameters.");
  ost.Stream->time_base = tb;
}

int TCustomFFmpeg::OpenEncoder(TOutputStreamRec& ost, std::string& error) {
  AVCodecContext* enc = ost.EncoderContext.get();
  const AVCodec* codec = ost.Encoder;
  if (std::strcmp(codec->name, "mjpeg") == 0) ost.EncoderOpts.Set("threads", "1");
  if (!ost.EncoderOpts.Has("threads")) ost.EncoderOpts.Set("threads", "auto");
  if (Joined) JoinEncoderOpts[&ost] = ost.EncoderOpts;
  // "side_data_only_packets" no longer exists: packets always carry their side data.
  TLibraryErrorCapture libraryError;
  const TAudioShape shape(enc, ost.EncoderOpts.Get("b"));
  const int ret = ff::avcodec_open2(enc, codec, ost.EncoderOpts.Ref());
  if (ret < 0) {
    if (ret == AVERROR_EXPERIMENTAL) AbortExperimental();
    error = Format(
        "Error while opening encoder for output stream #%d:%d (%s) - maybe incorrect "
        "parameters such as bit_rate, rate, width or height. %s",
        ost.FileIndex, ost.Index, MediaTypeDisplayName(enc->codec_type), SeeLogText);
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO)
      LastErrorText = EncoderRefusalText(shape, codec, libraryError.Last());
    else if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
      LastErrorText = VideoRefusalText(enc, codec, libraryError.Last());
    return ret;
  }
  ost.EncoderOpened = 1;
  if (codec->type == AVMEDIA_TYPE_AUDIO &&
      !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && ost.Filter &&
      ost.Filter->FilterContext)
    ff::av_buffersink_set_frame_size(ost.Filter->FilterContext, enc->frame_size);
  OpenEncoders.Insert(&ost);
  CheckOptionsConsumed(ost.EncoderOpts.get());
  if (enc->bit_rate && enc->bit_rate < 1000)
    GetLogger().Log(this, llWarning,
                    "The bitrate parameter is set too low. It takes bits/s as argument, "
                    "not kbits/s");
  return 0;
}

int TCustomFFmpeg::OpenAllDecoders(std::string& error) {
  for (int i = 0; i < int(InputStreams.size()); ++i) {
    const int ret = InitInputStream(i, error);
    if (ret < 0) {
      for (int n = 0; n < FirstSegmentEnd(); ++n) {
        TOutputStreamRec& ost = *OutputStreams[n];
        if (!ost.EncodingNeeded) continue;
        ff::av_freep(&ost.EncoderContext->stats_in);
        ff::avcodec_close(ost.EncoderContext.get());
        OpenEncoders.Remove(&ost);
      }
      return ret;
    }
  }
  return 0;
}

int TCustomFFmpeg::InitInputStream(int index, std::string& error) {
  TInputStreamRec& ist = *InputStreams[index];
  if (ist.DecodingNeeded && !OpenDecoders.Contains(&ist)) {
    if (!ist.Decoder) {
      error = Format("Decoder (codec %s) not found for input stream #%d:%d",
                     ff::avcodec_get_name(ist.Stream->codecpar->codec_id), ist.FileIndex,
                     ist.Stream->index);
      return AVERROR(EINVAL);
    }
    AVCodecContext* dec = ist.DecoderContext.get();
    dec->opaque = &ist;
    dec->pkt_timebase = ist.Stream->time_base;
    // Frames are always reference-counted now: "refcounted_frames" is gone.
    if (!ist.DecoderOpts.Has("threads")) ist.DecoderOpts.Set("threads", "auto");
    const int ret = ff::avcodec_open2(dec, ist.Decoder, ist.DecoderOpts.Ref());
    if (ret < 0) {
      if (ret == AVERROR_EXPERIMENTAL) AbortExperimental();
      error = ErrorText(Format("Error while opening decoder for input stream #%d:%d ",
                               ist.FileIndex, ist.Stream->index),
                        ret);
      return ret;
    }
    OpenDecoders.Insert(&ist);
    CheckOptionsConsumed(ist.DecoderOpts.get());
  }
  ist.NextPts = AV_NOPTS_VALUE;
  ist.NextDts = AV_NOPTS_VALUE;
  return 0;
}

void TCustomFFmpeg::DiscardUnusedPrograms() {
  for (auto& f : InputFiles) {
    AVFormatContext* s = f->Context.get();
    for (unsigned j = 0; j < s->nb_programs; ++j) {
      AVProgram* p = s->programs[j];
      AVDiscard discard = AVDISCARD_ALL;
      for (unsigned k = 0; k < p->nb_stream_indexes; ++k)
        if (!InputStreams[f->IstIndex + p->stream_index[k]]->Discard) {
          discard = AVDISCARD_DEFAULT;
          break;
        }
      p->discard = discard;
    }
  }
}

int TCustomFFmpeg::WriteHeaders(std::string& error, bool& wantSdp) {
  const int count = Joined ? std::min<int>(1, OutputFiles.size()) : int(OutputFiles.size());
  for (int i = 0; i < count; ++i) {
    TOutputFileRec& of = *OutputFiles[i];
    AVFormatContext* s = of.Context.get();
    s->interrupt_callback = WriteInterrupt();
    MarkWriteStart();
    const int ret = ff::avformat_write_header(s, of.Opts.Ref());
    if (ret < 0) {
      error = ErrorText(
          Format("Could not write header for output file #%d (incorrect codec parameters ?)", i),
          ret);
      return AVERROR(EINVAL);
    }
    if (std::strcmp(s->oformat->name, "rtp") != 0) wantSdp = false;
  }
  return 0;
}

void TCustomFFmpeg::SetEncoderTag(TOutputFileRec& of, TOutputStreamRec& ost) {
  if (ff::av_dict_get(ost.Stream->metadata, "encoder", nullptr, 0)) return;
  AVFormatContext* s = of.Context.get();
  AVCodecContext* enc = ost.EncoderContext.get();
  const AVOption* fflagsOpt = ff::av_opt_find(s, "fflags", nullptr, 0, 0);
  const AVOption* flagsOpt = ff::av_opt_find(enc, "flags", nullptr, 0, 0);
  if (!fflagsOpt || !flagsOpt) return;
  int formatFlags = 0;
  if (const char* v = of.Opts.Get("fflags")) ff::av_opt_eval_flags(s, fflagsOpt, v, &formatFlags);
  int codecFlags = 0;
  if (const char* v = ost.EncoderOpts.Get("flags"))
    ff::av_opt_eval_flags(enc, flagsOpt, v, &codecFlags);
  const bool bitexact =
      (formatFlags & AVFMT_FLAG_BITEXACT) || (codecFlags & AV_CODEC_FLAG_BITEXACT);
  const unsigned v = ff::avcodec_version();
  const std::string tag =
      bitexact ? std::string("Lavc ") + ost.Encoder->name
               : Format("Lavc%u.%u.%u ", v >> 16, (v >> 8) & 0xFF, v & 0xFF) + ost.Encoder->name;
  ff::av_dict_set(&ost.Stream->metadata, "encoder", tag.c_str(), AV_DICT_DONT_OVERWRITE);
}

}  // namespace qnb
