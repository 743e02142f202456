// Opening one input file of a task: TCustomFFmpegOpt::OpenInputFile.
#include <algorithm>
#include <cinttypes>

#include "media/base/FFFileNames.h"
#include "media/base/FFLog.h"
#include "media/base/FFProbeLimits.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb {

using fileopen::Log;

namespace {

// Library options that other options of the file imply (sample rate, size...).
void AddImpliedFormatOptions(TFileOptions& o, const AVInputFormat* forced) {
  // The last given value of each option wins, via back().
  TDict& fmt = o.Group->FormatOpts;
  // Channels and frame rate are only passed when a forced demuxer has such a private option. With
  // no forced format, hasPrivate is always false, but sample rate, size and pixel format are still
  // set.
  auto hasPrivate = [forced](const char* name) {
    const AVClass* pc = forced ? forced->priv_class : nullptr;
    // AV_OPT_SEARCH_FAKE_OBJ lets the search run on the class alone, with no demuxer instance.
    return pc && ff::av_opt_find(&pc, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  };
  if (!o.AudioSampleRate.empty())
    fmt.Set("sample_rate", std::to_string(o.AudioSampleRate.back().Int()));
  if (!o.AudioChannels.empty() && hasPrivate("channels"))
    fmt.Set("channels", std::to_string(o.AudioChannels.back().Int()));
  if (!o.FrameRates.empty() && hasPrivate("framerate"))
    fmt.Set("framerate", o.FrameRates.back().Str());
  if (!o.FrameSizes.empty()) fmt.Set("video_size", o.FrameSizes.back().Str());
  if (!o.FramePixFmts.empty()) fmt.Set("pixel_format", o.FramePixFmts.back().Str());
}

// Decoders forced for a whole media type ("-c:a mp3float").
void ForceDecoders(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic) {
  // Pointers to members let one loop set both the codec id field and the codec field for each
  // media type.
  struct Kind {
    char letter;
    AVMediaType type;
    AVCodecID AVFormatContext::*id;
    const AVCodec* AVFormatContext::*codec;
  };
  static const Kind kinds[] = {
      {'v', AVMEDIA_TYPE_VIDEO, &AVFormatContext::video_codec_id, &AVFormatContext::video_codec},
      {'a', AVMEDIA_TYPE_AUDIO, &AVFormatContext::audio_codec_id, &AVFormatContext::audio_codec},
      {'s', AVMEDIA_TYPE_SUBTITLE, &AVFormatContext::subtitle_codec_id,
       &AVFormatContext::subtitle_codec},
      {'d', AVMEDIA_TYPE_DATA, &AVFormatContext::data_codec_id, &AVFormatContext::data_codec},
  };
  for (const Kind& k : kinds) {
    const TSpecifiedValue* name = TCustomFFmpegOpt::MatchPerType(o.CodecNames, k.letter);
    const AVCodec* codec = name ? FindCodecByName(task, name->Str(), k.type, false) : nullptr;
    // A type with no forced name gets AV_CODEC_ID_NONE and a null codec, which clears any earlier
    // setting.
    ic->*k.id = codec ? codec->id : AV_CODEC_ID_NONE;
    ic->*k.codec = codec;
  }
}

// Format options that are codec options belong to the streams, not the demuxer.
void CheckFormatOptionsConsumed(TCustomFFmpegOpt& task, TFileOptions& o) {
  const AVDictionaryEntry* e = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX walks every entry. Each codec option is removed from
  // the format options, so CheckOptionsConsumed only reports options that neither the demuxer nor
  // any codec took.
  while ((e = ff::av_dict_get(o.Group->CodecOpts.get(), "", e, AV_DICT_IGNORE_SUFFIX)))
    ff::av_dict_set(o.Group->FormatOpts.Ref(), e->key, nullptr, AV_DICT_MATCH_CASE);
  task.CheckOptionsConsumed(o.Group->FormatOpts.get());
}

// Probes the streams. Returns false when the file must be given up.
bool FindStreamInfo(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic,
                    const std::string& fileName, int& ret) {
  // ChooseDecoder also writes forced codec ids into each stream's parameters before probing; its
  // return value is not needed here.
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    fileopen::ChooseDecoder(task, o, ic, ic->streams[i]);
  TDictArray probe;
  for (const TDict& d : StreamProbeOptions(o.Group->CodecOpts.get(), ic)) probe.Append(d.get());
  if (task.OnBeforeFindStreamInfo) task.OnBeforeFindStreamInfo(task, ic);
  task.MarkReadStart();
  ret = ff::avformat_find_stream_info(ic, probe.data());
  if (ret >= 0) return true;
  task.LastErrorText = Format("%s: could not find codec parameters", fileName.c_str());
  Log(task, llFatal, task.LastErrorText);
  // A probing failure is logged as fatal, but the file is still used when it has streams. It is
  // given up only with no streams, and then ret carries the error.
  return ic->nb_streams > 0;
}

// Applies the start position; returns T, the start in container time.
int64_t SeekToStart(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* ic,
                    const std::string& fileName) {
  // LongestInput uses the duration left after the requested start, before the container's start is
  // added. For example, a 60 s file with a 10 s start gives 50 s.
  int64_t t = o.StartTime == NoTimestamp ? 0 : o.StartTime;
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0)
    task.LongestInput = std::max(task.LongestInput, ic->duration - t);
  // The seek target is in container time. With a container start of 1.4 s and a requested start of
  // 10 s, t becomes 11.4 s.
  if (ic->start_time != AV_NOPTS_VALUE) t += ic->start_time;
  if (o.StartTime != NoTimestamp) {
    task.MarkReadStart();
    // With the maximum set to t and no lower limit, the seek lands at or before t. A failed seek
    // only warns.
    if (ff::avformat_seek_file(ic, -1, INT64_MIN, t, t, 0) < 0)
      Log(task, llWarning,
          Format("%s: could not seek to position %0.3f", fileName.c_str(), double(t) / 1000000));
  }
  return t;
}

std::shared_ptr<TInputFileRec> MakeInputFileRec(TCustomFFmpegOpt& task, TFileOptions& o,
                                                InputContextPtr ic, int64_t t) {
  auto f = std::make_shared<TInputFileRec>();
  f->StreamCount = int(ic->nb_streams);
  // The file's streams must already be appended to InputStreams, so that size minus count is the
  // index of its first stream.
  f->IstIndex = int(task.InputStreams.size()) - f->StreamCount;
  f->StartTime = o.StartTime;
  f->RecordingTime = o.RecordingTime;
  f->InputTsOffset = o.InputTsOffset;
  f->RateEmu = o.RateEmu;
  f->AccurateSeek = o.AccurateSeek;
  int64_t shift = t;
  if (task.CopyTs)
    shift = task.StartAtZero && ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  // Without CopyTs the shift is t, so timestamps start near zero. For example, t of 11.4 s and no
  // input offset give -11.4 s. With CopyTs the shift is 0, or the container start when StartAtZero
  // is set.
  f->TsOffset = f->InputTsOffset - shift;
  f->Context = std::move(ic);
  return f;
}

}  // namespace

// Returns the new file's index, or a negative error. The order matters: options, forced format,
// demuxer open, probing, seeking, stream records, then the file record.
int TCustomFFmpegOpt::OpenInputFile(TFileOptions& o, const std::string& optionString,
                                    const std::string& fileName, const std::string& presetText) {
  const std::string name = MakeFFmpegFileName(fileName);
  int ret = ParseOptions(o, optionString, ofInput, name, "input file", presetText);
  if (ret < 0) return ret;
  const AVInputFormat* forced = nullptr;
  if (!o.FormatName.empty() && !(forced = ff::av_find_input_format(o.FormatName.c_str()))) {
    LastErrorText = Format("Unknown input format: \"%s\"", o.FormatName.c_str());
    Log(*this, llFatal, LastErrorText);
    return AVERROR(EINVAL);
  }
  InputContextPtr ic(ff::avformat_alloc_context());
  if (!ic) {
    LastErrorText = "avformat_alloc_context() failed";
    Log(*this, llFatal, LastErrorText);
    return AVERROR(ENOMEM);
  }
  AddImpliedFormatOptions(o, forced);
  ForceDecoders(*this, o, ic.get());
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  ic->interrupt_callback = ReadInterrupt();
  ic->max_probe_packets = CodecProbePackets;
  // scan_all_pmts defaults to 1 unless the user set it. It is removed again after opening, so it
  // is never reported as an unused option.
  const bool scanAllPmts = !o.Group->FormatOpts.Get("scan_all_pmts");
  if (scanAllPmts)
    ff::av_dict_set(o.Group->FormatOpts.Ref(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);

  MarkReadStart();
  AVFormatContext* opened = ic.release();  // the library frees it when opening fails
  ret = ff::avformat_open_input(&opened, name.c_str(), forced, o.Group->FormatOpts.Ref());
  // After a failed open, opened is null, so the smart pointer holds nothing to free twice.
  ic.reset(opened);
  if (ret < 0) {
    LastErrorText = ErrorText(fileName, ret);
    Log(*this, llFatal, LastErrorText);
    return ret;
  }
  if (scanAllPmts)
    ff::av_dict_set(o.Group->FormatOpts.Ref(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
  CheckFormatOptionsConsumed(*this, o);

  if (!FindStreamInfo(*this, o, ic.get(), fileName, ret)) return ret;
  const int64_t t = SeekToStart(*this, o, ic.get(), fileName);

  const int fileIndex = int(InputFiles.size());
  // The stream records are appended before MakeInputFileRec, which derives IstIndex from the list
  // size.
  for (auto& ist : fileopen::MakeInputStreams(*this, o, ic.get(), fileIndex))
    InputStreams.push_back(std::move(ist));
  ff::av_dump_format(ic.get(), fileIndex, name.c_str(), 0);
  InputFiles.push_back(MakeInputFileRec(*this, o, std::move(ic), t));
  TInputFileRec& file = *InputFiles.back();

  std::vector<const AVDictionary*> used;
  for (int i = file.IstIndex; i < int(InputStreams.size()); ++i)
    used.push_back(InputStreams[i]->DecoderOpts.get());
  ret = CheckUnusedCodecOptions(*this, o.Group->CodecOpts.get(), used, false, fileIndex, fileName);
  // On an unused-option error, the file's stream records and file record stay in the lists. Their
  // stream pointers and context are cleared.
  if (ret < 0) {
    for (int i = file.IstIndex; i < int(InputStreams.size()); ++i)
      InputStreams[i]->Stream = nullptr;
    file.Context.reset();
    return ret;
  }
  AVFormatContext* s = file.Context.get();
  for (const TSpecifiedValue& v : o.DumpAttachment)
    for (unsigned i = 0; i < s->nb_streams; ++i)
      if (MatchStreamSpecifier(s, s->streams[i], v.Specifier) == 1)
        fileopen::DumpAttachment(*this, s->streams[i], v.Str(), fileIndex);
  return fileIndex;
}

}  // namespace qnb
