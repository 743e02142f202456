// Stream records of an opened input file and attachment dumping.
#include <climits>
#include <filesystem>

#include "media/base/FFLog.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb::fileopen {

void Log(const TCustomFFmpegOpt& task, TLogLevel level, const std::string& text) {
  // Logs with the task as the message source.
  GetLogger().Log(&task, level, text);
}

namespace {

// Decoders that handle streams the library's own decoder refuses parts of
// (AMR comfort-noise frames), used where installed.
const AVCodec* PreferredDecoder(AVCodecID id) {
  static const struct {
    AVCodecID id;
    const char* name;
  } preferred[] = {{AV_CODEC_ID_AMR_NB, "libopencore_amrnb"},
                   {AV_CODEC_ID_AMR_WB, "libopencore_amrwb"}};
  // A preferred decoder is used only when it is installed and reports the same codec id. Otherwise
  // the library's default decoder for the id is used, which may be null.
  for (const auto& p : preferred) {
    if (p.id != id) continue;
    const AVCodec* codec = ff::avcodec_find_decoder_by_name(p.name);
    if (codec && codec->id == id) return codec;
  }
  return ff::avcodec_find_decoder(id);
}

}  // namespace

const AVCodec* ChooseDecoder(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* s,
                             AVStream* st) {
  std::string name;
  task.MatchPerStream(s, st, o.CodecNames, name);
  // Without a forced name, the decoder follows the stream's codec id.
  if (name.empty()) return PreferredDecoder(st->codecpar->codec_id);
  const AVCodec* codec = FindCodecByName(task, name, st->codecpar->codec_type, false);
  // The stream's codec id is overwritten so later setup and option filtering match the forced
  // decoder.
  st->codecpar->codec_id = codec->id;
  return codec;
}

namespace {

// A stream without a channel layout gets the default one for its channel count.
void GuessChannelLayout(TCustomFFmpegOpt& task, TInputStreamRec& ist, int fileIndex) {
  AVCodecContext* dec = ist.DecoderContext.get();
  // Only a layout of unspecified order is replaced; any layout with a known order is kept.
  if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) return;
  const int channels = dec->ch_layout.nb_channels;
  // The guess is only made for 1 to GuessLayoutMax channels.
  if (channels <= 0 || channels > ist.GuessLayoutMax) return;
  AVChannelLayout guessed{};
  ff::av_channel_layout_default(&guessed, channels);
  if (guessed.order == AV_CHANNEL_ORDER_UNSPEC) return;
  // The old layout is released before it is overwritten, so nothing it owned leaks.
  ff::av_channel_layout_uninit(&dec->ch_layout);
  dec->ch_layout = guessed;
  char name[256] = {};
  ff::av_channel_layout_describe(&dec->ch_layout, name, sizeof name);
  Log(task, llWarning,
      Format("Guessed Channel Layout for  Input Stream #%d.%d : %s", fileIndex, ist.Stream->index,
             name));
}

void SetupVideo(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic,
                TInputStreamRec& ist) {
  AVStream* st = ist.Stream;
  AVCodecContext* dec = ist.DecoderContext.get();
  if (!ist.Decoder) ist.Decoder = ff::avcodec_find_decoder(st->codecpar->codec_id);
  // The edge-emulation flag of low-resolution decoding is gone from the
  // library; the decoder handles lowres on its own.
  ist.ResampleHeight = dec->height;
  // These starting values come from the decoder context, so SetupDecoderContext must already have
  // copied the stream parameters.
  ist.ResampleWidth = dec->width;
  ist.ResamplePixFmt = dec->pix_fmt;
  std::string rate;
  task.MatchPerStream(ic, st, o.FrameRates, rate);
  if (!rate.empty() && ff::av_parse_video_rate(&ist.FrameRate, rate.c_str()) < 0)
    task.RaiseFatal(Format("Error parsing framerate %s.", rate.c_str()));
  // -1 is kept unless the user gives an option for this stream.
  ist.TopFieldFirst = -1;
  task.MatchPerStream(ic, st, o.TopFieldFirst, ist.TopFieldFirst);
  std::string hwaccel;
  task.MatchPerStream(ic, st, o.Hwaccels, hwaccel);
  if (!hwaccel.empty()) {
    // Only "none" (0) and "auto" (1) are accepted; any other name is fatal.
    if (hwaccel == "none")
      ist.HwaccelId = 0;
    else if (hwaccel == "auto")
      ist.HwaccelId = 1;
    else
      task.RaiseFatal(Format("Unrecognized hwaccel: %s.\r\nSupported hwaccels:", hwaccel.c_str()));
  }
  task.MatchPerStream(ic, st, o.HwaccelDevices, ist.HwaccelDevice);
  // -1 leaves the hardware pixel format unset.
  ist.HwaccelPixFmt = -1;
}

void SetupAudio(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic, TInputStreamRec& ist,
                int fileIndex) {
  AVCodecContext* dec = ist.DecoderContext.get();
  // INT_MAX lets any positive channel count be guessed unless the user sets a limit.
  ist.GuessLayoutMax = INT_MAX;
  task.MatchPerStream(ic, ist.Stream, o.GuessLayoutMax, ist.GuessLayoutMax);
  GuessChannelLayout(task, ist, fileIndex);
  ist.ResampleSampleFmt = dec->sample_fmt;
  ist.ResampleSampleRate = dec->sample_rate;
  ist.ResampleChannels = dec->ch_layout.nb_channels;
  // A channel mask exists only for native order; any other order records 0.
  ist.ResampleChannelLayout =
      dec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? dec->ch_layout.u.mask : 0;
}

void SetupSubtitleOrData(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic,
                         TInputStreamRec& ist) {
  AVStream* st = ist.Stream;
  if (!ist.Decoder) ist.Decoder = ff::avcodec_find_decoder(st->codecpar->codec_id);
  task.MatchPerStream(ic, st, o.FixSubDuration, ist.FixSubDuration);
  std::string canvas;
  task.MatchPerStream(ic, st, o.CanvasSizes, canvas);
  if (!canvas.empty()) {
    AVCodecContext* dec = ist.DecoderContext.get();
    // A canvas size overrides the decoder's width and height.
    if (ff::av_parse_video_size(&dec->width, &dec->height, canvas.c_str()) < 0)
      task.RaiseFatal(Format("Invalid canvas size: %s.", canvas.c_str()));
  }
}

// The decoder context and the discard setting of one stream.
void SetupDecoderContext(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic,
                         TInputStreamRec& ist) {
  // The decoder may be null here; the context is still allocated and filled from the stream
  // parameters.
  ist.DecoderContext.reset(ff::avcodec_alloc_context3(ist.Decoder));
  if (!ist.DecoderContext) task.RaiseFatal("Error allocating the decoder context.");
  if (ff::avcodec_parameters_to_context(ist.DecoderContext.get(), ist.Stream->codecpar) < 0)
    task.RaiseFatal("Error initializing the decoder context.");
  ist.UserSetDiscard = AVDISCARD_NONE;
  std::string discard;
  task.MatchPerStream(ic, ist.Stream, o.Discard, discard);
  if (discard.empty()) return;
  const AVClass* cc = ff::avcodec_get_class();
  // The discard text is evaluated against the decoder's skip_frame option, so its named levels are
  // accepted. The result is stored in UserSetDiscard.
  const AVOption* opt = ff::av_opt_find(&cc, "skip_frame", nullptr, 0, 0);
  if (!opt ||
      ff::av_opt_eval_int(ist.DecoderContext.get(), opt, discard.c_str(), &ist.UserSetDiscard) < 0)
    task.RaiseFatal(Format("Error parsing discard %s.", discard.c_str()));
}

std::shared_ptr<TInputStreamRec> MakeInputStream(TCustomFFmpegOpt& task, TFileOptions& o,
                                                 AVFormatContext* ic, AVStream* st, int fileIndex) {
  auto ist = std::make_shared<TInputStreamRec>();
  ist->FileIndex = fileIndex;
  ist->Stream = st;
  // Every stream starts fully discarded.
  ist->Discard = 1;
  st->discard = AVDISCARD_ALL;
  ist->TsScale = 1.0;
  task.MatchPerStream(ic, st, o.TsScale, ist->TsScale);
  std::string tag;
  task.MatchPerStream(ic, st, o.CodecTags, tag);
  if (!tag.empty()) st->codecpar->codec_tag = ParseCodecTag(tag);
  // The decoder is chosen before options are filtered, so options are matched against that
  // decoder. The context is created after that, and type-specific setup after the context.
  ist->Decoder = ChooseDecoder(task, o, ic, st);
  ist->DecoderOpts = FilterCodecOptions(o.Group->CodecOpts.get(), st->codecpar->codec_id, ic, st,
                                        ist->Decoder, false);
  ist->ReinitFilters = -1;
  task.MatchPerStream(ic, st, o.ReinitFilters, ist->ReinitFilters);
  ist->FilterInRescaleDeltaLast = kNoTimestamp;
  SetupDecoderContext(task, o, ic, *ist);
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      SetupVideo(task, o, ic, *ist);
      break;
    case AVMEDIA_TYPE_AUDIO:
      SetupAudio(task, o, ic, *ist, fileIndex);
      break;
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_SUBTITLE:
      SetupSubtitleOrData(task, o, ic, *ist);
      break;
    case AVMEDIA_TYPE_ATTACHMENT:
    case AVMEDIA_TYPE_UNKNOWN:
      break;
    default:
      // Any media type outside the listed ones is fatal.
      task.RaiseFatal("Never occur");
  }
  return ist;
}

}  // namespace

std::vector<std::shared_ptr<TInputStreamRec>> MakeInputStreams(TCustomFFmpegOpt& task,
                                                               TFileOptions& o, AVFormatContext* ic,
                                                               int fileIndex) {
  std::vector<std::shared_ptr<TInputStreamRec>> result;
  // One record per stream, in stream order, so result[i] belongs to ic->streams[i].
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    result.push_back(MakeInputStream(task, o, ic, ic->streams[i], fileIndex));
  return result;
}

void DumpAttachment(TCustomFFmpegOpt& task, AVStream* st, std::string target, int fileIndex) {
  // Only the codec extradata is written; a stream without it is skipped with a warning.
  if (!st->codecpar->extradata_size) {
    Log(task, llWarning, Format("No extradata to dump in stream #%d:%d.", fileIndex, st->index));
    return;
  }
  if (target.empty()) {
    // With no target given, the stream's "filename" tag is used.
    if (const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "filename", nullptr, 0))
      target = e->value;
  }
  if (target.empty()) {
    Log(task, llError,
        Format("No filename specified and no \"filename\" tag in stream #%d:%d.", fileIndex,
               st->index));
    return;
  }
  // Giving both -y and -n throws and stops the open, rather than only skipping this dump.
  if (task.FileOverwrite && task.NoFileOverwrite)
    throw FFmpegException("Error, both -y and -n supplied.");
  std::error_code ec;
  // The error_code overload keeps exists from throwing. An existing file is only replaced when
  // FileOverwrite is set.
  if (!task.FileOverwrite && std::filesystem::exists(target, ec)) {
    task.LastErrorText = Format("File \"%s\" already exists. Ignore.", target.c_str());
    Log(task, llWarning, task.LastErrorText);
    return;
  }
  task.MarkWriteStart();
  AVIOContext* raw = nullptr;
  const AVIOInterruptCB cb = task.WriteInterrupt();
  if (ff::avio_open2(&raw, target.c_str(), AVIO_FLAG_WRITE, &cb, nullptr) < 0) {
    Log(task, llError, Format("Could not open file %s for writing.", target.c_str()));
    return;
  }
  // The output holder owns the opened context from here on, so an early return cannot leave it
  // open.
  const IOContextPtr out(raw);
  ff::avio_write(out.get(), st->codecpar->extradata, st->codecpar->extradata_size);
  ff::avio_flush(out.get());
}

}  // namespace qnb::fileopen
