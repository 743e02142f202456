// Per-stream set-up before the encoders open: stream copy parameters, the
// encoder's format from its filter graph, the stream mapping log.
#include <cstring>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {

// Codec tag of a copied stream: kept unless the muxer maps it elsewhere.
unsigned CopyCodecTag(const AVOutputFormat* fmt, const AVCodecParameters* in) {
  if (!fmt->codec_tag) return in->codec_tag;
  if (ff::av_codec_get_id(fmt->codec_tag, in->codec_tag) == in->codec_id) return in->codec_tag;
  if (ff::av_codec_get_tag(fmt->codec_tag, in->codec_id) == 0) return in->codec_tag;
  return 0;
}

}  // namespace

int TCustomFFmpeg::SetupStreamCopy(TOutputStreamRec& ost, TInputStreamRec* ist) {
  if (!ist || ost.Filter) RaiseFatal("Assertion failed in unit FFmpeg: stream copy set-up");
  const AVCodecParameters* in = ist->Stream->codecpar;
  if (int64_t(in->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX) {
    LastErrorText = "icodec.extradata_size is invalid (too large)";
    return AVERROR(EINVAL);
  }
  TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  AVFormatContext* s = of.Context.get();
  AVCodecParameters* par = ost.Stream->codecpar;
  const unsigned tag = par->codec_tag;
  int ret = ff::avcodec_parameters_copy(par, in);
  if (ret < 0) {
    LastErrorText = "av_mallocz() failed";
    return ret;
  }
  par->codec_tag = tag ? tag : CopyCodecTag(s->oformat, in);

  // Time base: the input stream's, refined by the frame rates as muxers need.
  AVRational tb = ist->Stream->time_base;
  if (ost.FrameRate.num == 0) ost.FrameRate = ist->FrameRate;
  if (ost.FrameRate.num) tb = av_inv_q(ost.FrameRate);
  ff::av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
  ost.Stream->time_base = tb;
  ost.EncoderContext->time_base = tb;

  for (int i = 0; i < ist->Stream->nb_side_data; ++i) {
    const AVPacketSideData& sd = ist->Stream->side_data[i];
    uint8_t* dst = ff::av_stream_new_side_data(ost.Stream, sd.type, sd.size);
    if (!dst) {
      LastErrorText = "av_malloc() failed";
      return AVERROR(ENOMEM);
    }
    std::memcpy(dst, sd.data, sd.size);
  }
  // Copied packets are passed on whole: the parser rewrite of older
  // libraries (av_parser_change) has no successor.

  switch (in->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      if (AudioVolume != 256) {
        LastErrorText = "-acodec copy and -vol are incompatible (frames are not decoded)";
        return AVERROR(EINVAL);
      }
      if (AudioInputHook || AudioOutputHook) {
        LastErrorText = "-acodec copy and AudioHook are incompatible (frames are not decoded)";
        return AVERROR(EINVAL);
      }
      par->initial_padding = ist->DecoderContext->delay;
      if ((par->codec_id == AV_CODEC_ID_MP3 &&
           (par->block_align == 1 || par->block_align == 576 || par->block_align == 1152)) ||
          par->codec_id == AV_CODEC_ID_AC3)
        par->block_align = 0;
      break;
    case AVMEDIA_TYPE_VIDEO:
      if (AnyVideoHook()) {
        LastErrorText = "-vcodec copy and VideoHook are incompatible (frames are not decoded)";
        return AVERROR(EINVAL);
      }
      if (AnyFrameHook()) {
        LastErrorText = "-vcodec copy and FrameHook are incompatible (frames are not decoded)";
        return AVERROR(EINVAL);
      }
      if (ost.FrameAspectRatio.num)
        GetLogger().Log(this, llWarning,
                        "Overriding aspect ratio with stream copy may produce invalid files");
      ost.Stream->avg_frame_rate = ist->Stream->avg_frame_rate;
      ost.Stream->r_frame_rate = ist->Stream->r_frame_rate;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT:
      break;
    default:
      LastErrorText = "invalid codec_type of output stream";
      return -1;
  }
  return 0;
}

int TCustomFFmpeg::SetupEncoder(TOutputStreamRec& ost, TInputStreamRec* ist, std::string& error) {
  AVCodecContext* enc = ost.EncoderContext.get();
  if (!ost.Encoder) ost.Encoder = ff::avcodec_find_encoder(enc->codec_id);
  if (!ost.Encoder) {
    error = Format("Encoder (codec %s) not found for output stream #%d:%d",
                   ff::avcodec_get_name(enc->codec_id), ost.FileIndex, ost.Index);
    return AVERROR(EINVAL);
  }
  if (ist) ist->DecodingNeeded |= 1;
  ost.EncodingNeeded = 1;
  SetEncoderTag(*OutputFiles[ost.FileIndex], ost);

  const int type = enc->codec_type;
  if (type == AVMEDIA_TYPE_VIDEO && !CheckPixelFormat(ost)) return AVERROR(EINVAL);
  if (!ost.Filter && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)) {
    if (!ist) RaiseFatal("Error opening filters!", TFailureKind::FilterFailed);
    TFilterGraphRec& fg = CreateSimpleGraph(*this, *ist, ost);
    if (ConfigureGraph(*this, fg) < 0)
      RaiseFatal("Error opening filters!", TFailureKind::FilterFailed);
  }
  switch (type) {
    case AVMEDIA_TYPE_AUDIO: {
      AVFilterContext* sink = ost.Filter->FilterContext;
      enc->sample_fmt = AVSampleFormat(ff::av_buffersink_get_format(sink));
      enc->sample_rate = ff::av_buffersink_get_sample_rate(sink);
      ff::av_channel_layout_uninit(&enc->ch_layout);
      const int ret = ff::av_buffersink_get_ch_layout(sink, &enc->ch_layout);
      if (ret < 0) return ret;
      enc->time_base = AVRational{1, enc->sample_rate};
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      enc->time_base = AVRational{1, 1000};
      if (ist && !enc->width) {
        enc->width = ist->DecoderContext->width;
        enc->height = ist->DecoderContext->height;
      }
      break;
    case AVMEDIA_TYPE_DATA:
      break;
    case AVMEDIA_TYPE_VIDEO: {
      const int ret = SetupVideoEncoder(ost, ist);
      if (ret < 0) return ret;
      break;
    }
    default:
      LastErrorText = "invalid codec_type of output stream";
      return -1;
  }
  if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return 0;
  if (type != AVMEDIA_TYPE_VIDEO) {
    LastErrorText = Format("Two-pass encoding is not supported for %s streams",
                           type == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle");
    GetLogger().Log(this, llFatal, LastErrorText);
    return -1;
  }
  return SetupTwoPass(ost);
}

static std::string CodecPairText(const AVCodecContext* ctx, const AVCodec* codec) {
  if (!codec) return "?";
  const char* codecName = ff::avcodec_get_name(ctx->codec_id);
  const char* name = std::strcmp(codec->name, codecName) == 0 ? "native" : codec->name;
  return Format("%s (%s)", codecName, name);
}

void TCustomFFmpeg::DumpStreamMapping() {
  const int files = Joined ? std::min<int>(1, OutputFiles.size()) : int(OutputFiles.size());
  for (int i = 0; i < files; ++i) {
    AVFormatContext* s = OutputFiles[i]->Context.get();
    ff::av_dump_format(s, i, s->url, 1);
  }
  TFFLogger& log = GetLogger();
  log.Log(this, llInfo, "Stream mapping:");
  const bool manyGraphs = FilterGraphs.size() > 1;
  for (auto& ist : InputStreams)
    for (TInputFilterRec* in : ist->Filters)
      if (!in->Owner->IsSimple())
        log.Log(this, llInfo,
                Format("  Stream #%d:%d (%s) -> %s", ist->FileIndex, ist->Stream->index,
                       ist->Decoder ? ist->Decoder->name : "?", in->Name.c_str()) +
                    (manyGraphs ? Format(" (graph %d)", in->Owner->Index) : ""));
  for (auto& p : OutputStreams) {
    TOutputStreamRec& ost = *p;
    const int fileIndex = Joined ? 0 : ost.FileIndex;
    if (!ost.AttachmentFilename.empty()) {
      log.Log(this, llInfo,
              Format("  File %s -> Stream #%d:%d", ost.AttachmentFilename.c_str(), fileIndex,
                     ost.Index));
      continue;
    }
    const char* typeName = MediaTypeDisplayName(ost.EncoderContext->codec_type);
    if (ost.Filter && !ost.Filter->Owner->IsSimple()) {
      std::string line = "  " + ost.Filter->Name;
      if (manyGraphs) line += Format(" (graph %d)", ost.Filter->Owner->Index);
      line += Format(" -> Stream #%d:%d (%s) (%s)", fileIndex, ost.Index,
                     ost.Encoder ? ost.Encoder->name : "?", typeName);
      log.Log(this, llInfo, line);
      continue;
    }
    if (ost.SourceIndex < 0) continue;
    const TInputStreamRec& ist = *InputStreams[ost.SourceIndex];
    std::string line =
        Format("  Stream #%d:%d -> #%d:%d", ist.FileIndex, ist.Stream->index, fileIndex, ost.Index);
    if (ost.SyncIst && ost.SyncIst != &ist)
      line += Format(" [sync #%d:%d]", ost.SyncIst->FileIndex, ost.SyncIst->Stream->index);
    if (ost.StreamCopy)
      line += " (copy)";
    else
      line += " (" + CodecPairText(ist.DecoderContext.get(), ist.Decoder) + " -> " +
              CodecPairText(ost.EncoderContext.get(), ost.Encoder) + ")";
    log.Log(this, llInfo, line + Format(" (%s)", typeName));
  }
}

void TCustomFFmpeg::PrintSdp() {
  std::vector<AVFormatContext*> rtp;
  for (auto& of : OutputFiles)
    if (std::strcmp(of->Context->oformat->name, "rtp") == 0) rtp.push_back(of->Context.get());
  if (rtp.empty()) return;
  std::vector<char> sdp(16384);
  ff::av_sdp_create(rtp.data(), int(rtp.size()), sdp.data(), int(sdp.size()));
  if (SdpFilename.empty()) {
    GetLogger().Log(this, llInfo, std::string("SDP:\r\n") + sdp.data());
    return;
  }
  AVIOContext* raw = nullptr;
  AVIOInterruptCB cb = WriteInterrupt();
  if (ff::avio_open2(&raw, SdpFilename.c_str(), AVIO_FLAG_WRITE, &cb, nullptr) < 0) {
    GetLogger().Log(this, llError, Format("Failed to open sdp file \"%s\"", SdpFilename.c_str()));
    return;
  }
  const IOContextPtr pb(raw);
  ff::avio_printf(pb.get(), "SDP:\n%s", sdp.data());
  SdpFilename.clear();
}

}  // namespace qnb
