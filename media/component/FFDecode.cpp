#include "media/component/FFDecode.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/StrFormat.h"
#include "media/base/FFFileNames.h"
#include "media/base/FFMainThread.h"
#include "media/base/FFProbeLimits.h"
#include "media/base/FFTextUtils.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"

namespace qnb {
namespace {

// Leading decimal number of a metadata text ("7/12" gives 7), else 0.
std::int32_t LeadingNumber(const std::string& text) {
  std::int64_t n = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000000; ++i)
    n = n * 10 + (text[i] - '0');
  return i == first ? 0 : std::int32_t(n);
}

AVRational RepairedTimeBase(AVRational tb) {
  if (tb.den != 0) return tb;
  return tb.num != 0 ? AVRational{tb.num, tb.num} : AVRational{1, 1};
}

std::int64_t KnownOr(std::int64_t value) { return value == AV_NOPTS_VALUE ? -1 : value; }

std::int64_t ToMicroseconds(std::int64_t value, AVRational tb) {
  if (value == AV_NOPTS_VALUE) return -1;
  return ff::av_rescale_q(value, tb, AVRational{1, AV_TIME_BASE});
}

std::int32_t Clamped32(std::int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : std::int32_t(v);
}

// The fields that audio and video stream descriptions share.
template <typename Info>
void FillCommon(Info& info, const AVStream* st) {
  const AVRational tb = RepairedTimeBase(st->time_base);
  info.Language = DictValue(st->metadata, "language");
  info.CodecName = CodecDisplayName(st->codecpar, false);
  info.StartTime = KnownOr(st->start_time);
  info.StartTimeUs = ToMicroseconds(st->start_time, tb);
  info.Duration = KnownOr(st->duration);
  info.DurationUs = ToMicroseconds(st->duration, tb);
  info.BitRate = Clamped32(st->codecpar->bit_rate);
}

// The depth a lossless codec keeps (24 for 24-bit PCM or FLAC); 0 for
// lossy codecs, whose decoded depth says nothing about the source.
std::int32_t LosslessDepth(const AVCodecParameters* par) {
  const AVCodecDescriptor* desc = ff::avcodec_descriptor_get(par->codec_id);
  if (!desc || !(desc->props & AV_CODEC_PROP_LOSSLESS)) return 0;
  if (par->bits_per_raw_sample > 0) return par->bits_per_raw_sample;
  if (par->bits_per_coded_sample > 0) return par->bits_per_coded_sample;
  return ff::av_get_bits_per_sample(par->codec_id);
}

// The file's and its streams' durations end where the data ends.
void SetDataEnd(AVFormatContext* ic, std::int64_t start, std::int64_t dataEnd) {
  ic->duration = dataEnd - start;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    if (st->duration == AV_NOPTS_VALUE) continue;
    const AVRational tb = RepairedTimeBase(st->time_base);
    const std::int64_t stStart = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const std::int64_t limit = ff::av_rescale_q(dataEnd, AVRational{1, AV_TIME_BASE}, tb) - stStart;
    st->duration = std::min(st->duration, std::max<std::int64_t>(limit, 0));
  }
}

bool IsOgg(const AVFormatContext* ic) { return std::strcmp(ic->iformat->name, "ogg") == 0; }

// Where the container's duration is an estimate from the bit rate (an MP3
// without a frame count, AMR, raw AAC) or may count only one link of a
// chained Ogg file, the packets tell the playing time instead.
bool DurationIsEstimate(const AVFormatContext* ic) {
  return ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || IsOgg(ic);
}

// Whether the file holds nothing but this stream and cover pictures.
bool SoleSoundStream(const AVFormatContext* ic, const AVStream* sound) {
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    if (st != sound && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) return false;
  }
  return true;
}

// An Ogg file's own figure is exact for its last link: the packets count
// only when they show further links (they add up to a little more than
// the samples, which the last page trims).
bool MeasuredCounts(const AVFormatContext* ic, std::int64_t measured) {
  if (measured <= 0) return false;
  return !IsOgg(ic) || measured > ic->duration + AV_TIME_BASE / 2;
}

// Longer packets than this are damaged timing, not sound.
constexpr std::int64_t kMaxPacketUs = 10 * std::int64_t(AV_TIME_BASE);

// The file's and its audio streams' durations as measured from the packets.
void SetMeasuredDuration(AVFormatContext* ic, std::int64_t duration) {
  ic->duration = duration;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    st->duration =
        ff::av_rescale_q(duration, AVRational{1, AV_TIME_BASE}, RepairedTimeBase(st->time_base));
  }
}

}  // namespace

TCustomDecoder::TCustomDecoder() { timing_.WatchStopFlag(&abort_); }

TCustomDecoder::~TCustomDecoder() { TCustomDecoder::CloseFile(); }

bool TCustomDecoder::Fail(TLogLevel level, const std::string& text) {
  lastError_ = text;
  GetLogger().Log(this, level, text);
  return false;
}

bool TCustomDecoder::CheckLoaded() { return ctx_ ? true : Fail(llWarning, "file not loaded."); }

void TCustomDecoder::ResetOptions() {
  formatOptions_.Clear();
  codecOptions_.Clear();
  scalerOptions_.Clear();
}

bool TCustomDecoder::LoadFile(const std::string& fileName, const std::string& formatName) {
  FFLoader().CheckLoaded(DecoderLibraries);
  CloseFile();
  lastError_.clear();
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = ff::av_find_input_format(formatName.c_str());
    if (!format) {
      Fail(llError, Format("Unknown input format: %s", formatName.c_str()));
      ResetOptions();
      CloseFile();
      return false;
    }
  }
  if (!OpenContext(fileName, format) || !FindStreamInfo(fileName)) {
    ResetOptions();
    CloseFile();
    return false;
  }
  ReadStreamInfo();
  CheckDurationAgainstData();
  AfterLoad();
  ResetOptions();
  forcedFormat_ = formatName;
  return true;
}

void TCustomDecoder::CheckDurationAgainstData() {
  AVFormatContext* ic = ctx_;
  if (!ic->pb || !(ic->pb->seekable & AVIO_SEEKABLE_NORMAL) || ic->duration == AV_NOPTS_VALUE ||
      ic->duration <= 0)
    return;
  const std::int64_t start = ic->start_time == AV_NOPTS_VALUE ? 0 : ic->start_time;
  const std::int64_t claimedEnd = start + ic->duration;
  // Blocking reads for the check: a non-blocking demuxer could end the scan early.
  const int flags = ic->flags;
  ic->flags &= ~AVFMT_FLAG_NONBLOCK;
  if (DurationIsEstimate(ic)) {
    // Read from where the stream analysis left the file, its start: a seek
    // first would make the Ogg reader take a further link for a new stream.
    const std::int64_t measured = ScanPlayingTime();
    if (MeasuredCounts(ic, measured)) SetMeasuredDuration(ic, measured);
    SeekBlocking(-1, start, AVSEEK_FLAG_BACKWARD);
    ic->flags = flags;
    return;
  }
  // Small differences are padding or encoder delay, not missing data.
  const auto reaches = [&](std::int64_t end) {
    return end != AV_NOPTS_VALUE && end >= claimedEnd - AV_TIME_BASE;
  };
  // Read the last two promised seconds; only when they are not there, read it all.
  const std::int64_t probeAt = std::max(start, claimedEnd - 2 * std::int64_t(AV_TIME_BASE));
  if (SeekBlocking(-1, probeAt, AVSEEK_FLAG_BACKWARD) >= 0 && reaches(ScanDataEnd())) {
    SeekBlocking(-1, start, AVSEEK_FLAG_BACKWARD);
    ic->flags = flags;
    return;
  }
  if (SeekBlocking(-1, start, AVSEEK_FLAG_BACKWARD) >= 0) {
    const std::int64_t dataEnd = ScanDataEnd();
    if (dataEnd != AV_NOPTS_VALUE && !reaches(dataEnd)) {
      GetLogger().LogFmt(this, llWarning,
                         "%s: the data ends at %.3f s of the %.3f s its header gives.", ic->url,
                         (dataEnd - start) / 1e6, ic->duration / 1e6);
      SetDataEnd(ic, start, dataEnd);
    }
  }
  SeekBlocking(-1, start, AVSEEK_FLAG_BACKWARD);
  ic->flags = flags;
}

std::int64_t TCustomDecoder::ScanDataEnd() {
  PacketPtr pkt(ff::av_packet_alloc());
  std::int64_t end = AV_NOPTS_VALUE;
  timing_.MarkReadStart();
  while (ff::av_read_frame(ctx_, pkt.get()) >= 0) {
    const AVStream* st = ctx_->streams[pkt->stream_index];
    const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE) {
      const std::int64_t us = ToMicroseconds(ts + std::max<std::int64_t>(pkt->duration, 0),
                                             RepairedTimeBase(st->time_base));
      end = end == AV_NOPTS_VALUE ? us : std::max(end, us);
    }
    ff::av_packet_unref(pkt.get());
    timing_.MarkReadStart();  // the time-out bounds each read, not the whole scan
  }
  timing_.ReadStart = NoStartTime;
  return end;
}

std::int64_t TCustomDecoder::ScanPlayingTime() {
  // Per stream, the larger of the packets' durations added up (the links of
  // a chained file each start their timestamps anew) and the span of the
  // timestamps (some packets carry no duration).
  struct TSpan {
    std::int64_t Sum = 0, First = AV_NOPTS_VALUE, End = AV_NOPTS_VALUE;
  };
  std::vector<TSpan> spans(ctx_->nb_streams);
  PacketPtr pkt(ff::av_packet_alloc());
  timing_.MarkReadStart();
  while (ff::av_read_frame(ctx_, pkt.get()) >= 0) {
    const AVStream* st = ctx_->streams[pkt->stream_index];
    if (pkt->stream_index < int(spans.size()) && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      TSpan& s = spans[std::size_t(pkt->stream_index)];
      const AVRational tb = RepairedTimeBase(st->time_base);
      std::int64_t duration = pkt->duration > 0 ? ToMicroseconds(pkt->duration, tb) : 0;
      if (duration > kMaxPacketUs) duration = 0;
      s.Sum += duration;
      const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      if (ts != AV_NOPTS_VALUE) {
        const std::int64_t us = ToMicroseconds(ts, tb);
        if (s.First == AV_NOPTS_VALUE) s.First = us;
        s.End = std::max(s.End, us + duration);
      }
    }
    ff::av_packet_unref(pkt.get());
    timing_.MarkReadStart();  // the time-out bounds each read, not the whole scan
  }
  timing_.ReadStart = NoStartTime;
  std::int64_t longest = 0;
  for (const TSpan& s : spans) {
    const std::int64_t span = s.First == AV_NOPTS_VALUE ? 0 : s.End - s.First;
    longest = std::max({longest, s.Sum, span});
  }
  return longest;
}

bool TCustomDecoder::OpenContext(const std::string& fileName, const AVInputFormat* format) {
  AVFormatContext* ic = ff::avformat_alloc_context();
  if (!ic) return Fail(llError, ErrorText(fileName, AVERROR(ENOMEM)));
  timing_.ReadTimeout = ReadTimeout();
  abort_ = false;
  ic->interrupt_callback = timing_.ReadInterrupt();
  ic->max_probe_packets = CodecProbePackets;
  timing_.MarkReadStart();
  // On failure the library frees the context and clears the pointer.
  const std::string libraryName = MakeFFmpegFileName(fileName);
  const int rc = ff::avformat_open_input(&ic, libraryName.c_str(), format, formatOptions_.Ref());
  timing_.ReadStart = NoStartTime;
  if (rc < 0) {
    // The libraries only say "invalid data" for a file of zero bytes.
    std::error_code ec;
    if (rc != AVERROR(ENOENT) && std::filesystem::is_regular_file(fileName, ec) &&
        std::filesystem::file_size(fileName, ec) == 0 && !ec)
      return Fail(llError, fileName + ": the file is empty.");
    return Fail(llError, ErrorText(fileName, rc));
  }
  ctx_ = ic;
  ownsContext_ = true;
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(formatOptions_.get(), "", e, AV_DICT_IGNORE_SUFFIX)))
    GetLogger().LogFmt(this, llError, "Option %s not found, ignored.", e->key);
  return true;
}

bool TCustomDecoder::FindStreamInfo(const std::string& fileName) {
  ctx_->flags |= AVFMT_FLAG_NONBLOCK;
  if (OnBeforeFindStreamInfo) {
    const auto call = [this] { OnBeforeFindStreamInfo(*this, ctx_); };
    TriggerEventInMainThread ? RunInMainThread(call) : call();
  }
  int rc;
  {
    TDictArray options(ctx_->nb_streams, codecOptions_.get());
    timing_.MarkReadStart();
    rc = ff::avformat_find_stream_info(ctx_, options.data());
    timing_.ReadStart = NoStartTime;
  }
  if (rc < 0) return Fail(llError, Format("%s: could not find codec parameters", fileName.c_str()));
  if (ctx_->pb) {
    ctx_->pb->eof_reached = 0;
    ctx_->pb->error = 0;
  }
  return true;
}

void TCustomDecoder::ReadStreamInfo() {
  fileSize_ = -1;
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  firstAudioStream_ = firstVideoStream_ = firstSubtitleStream_ = -1;
  if (!ctx_) return;
  fileSize_ = 0;
  if (!(ctx_->iformat && (ctx_->iformat->flags & AVFMT_NOFILE)) && ctx_->pb)
    fileSize_ = std::max<std::int64_t>(ff::avio_size(ctx_->pb), 0);
  std::error_code ec;
  if (fileSize_ <= 0 && ctx_->url && std::filesystem::is_regular_file(ctx_->url, ec)) {
    const auto size = std::filesystem::file_size(ctx_->url, ec);
    if (!ec) fileSize_ = std::int64_t(size);
  }
  streamCount_ = int(ctx_->nb_streams);
  programCount_ = int(ctx_->nb_programs);
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  for (int i = 0; i < streamCount_; ++i) {
    switch (ctx_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        if (audioStreamCount_++ == 0) firstAudioStream_ = i;
        break;
      case AVMEDIA_TYPE_VIDEO:
        if (videoStreamCount_++ == 0) firstVideoStream_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (subtitleStreamCount_++ == 0) firstSubtitleStream_ = i;
        break;
      default:
        break;
    }
  }
}

void TCustomDecoder::CloseFile() {
  forcedFormat_.clear();
  // The slot is empty only when the libraries went away first; leaking the
  // context then beats calling nothing.
  if (ctx_ && ownsContext_ && ff::avformat_close_input) ff::avformat_close_input(&ctx_);
  ctx_ = nullptr;
  ownsContext_ = false;
  ReadStreamInfo();
}

void TCustomDecoder::Attach(AVFormatContext* ctx) {
  if (ctx == ctx_) return;
  FFLoader().CheckLoaded(DecoderLibraries);
  CloseFile();
  ctx_ = ctx;
  ownsContext_ = false;
  ReadStreamInfo();
}

std::string TCustomDecoder::FormatShortName() {
  if (!CheckLoaded()) return std::string();
  return ctx_->iformat && ctx_->iformat->name ? ctx_->iformat->name : std::string();
}

TFileStreamInfo TCustomDecoder::GetFileStreamInfo() {
  TFileStreamInfo info;
  if (!CheckLoaded()) return info;
  const AVDictionary* md = ctx_->metadata;
  info.StartTime = KnownOr(ctx_->start_time);
  info.Duration = KnownOr(ctx_->duration);
  info.BitRate = Clamped32(ctx_->bit_rate);
  info.Year = LeadingNumber(DictValue(md, "year", DictValue(md, "date")));
  info.Track = LeadingNumber(DictValue(md, "track"));
  info.Title = DictValue(md, "title");
  info.Author = DictValue(md, "author", DictValue(md, "artist"));
  info.Copyright = DictValue(md, "copyright");
  info.Comment = DictValue(md, "comment");
  info.Album = DictValue(md, "album");
  info.Genre = DictValue(md, "genre");
  return info;
}

AVStream* TCustomDecoder::StreamOfKind(int index, AVMediaType kind, int first, const char* noneText,
                                       const char* wrongKindText) {
  if (!CheckLoaded()) return nullptr;
  if (index < 0) {
    if (first < 0) {
      Fail(llError, noneText);
      return nullptr;
    }
    index = first;
  }
  if (index >= int(ctx_->nb_streams)) {
    Fail(llError, Format("stream index #%d is invalid.", index));
    return nullptr;
  }
  AVStream* st = ctx_->streams[index];
  if (st->codecpar->codec_type != kind) {
    Fail(llError, Format(wrongKindText, index));
    return nullptr;
  }
  return st;
}

TAudioStreamInfo TCustomDecoder::GetAudioStreamInfo(int streamIndex) {
  TAudioStreamInfo info;
  const AVStream* st = StreamOfKind(streamIndex, AVMEDIA_TYPE_AUDIO, firstAudioStream_,
                                    "no audio stream.", "stream #%d is not audio stream.");
  if (!st) return info;
  FillCommon(info, st);
  info.Channels = st->codecpar->ch_layout.nb_channels;
  info.SampleRate = st->codecpar->sample_rate;
  info.SampleFormat = st->codecpar->format;
  info.BitsPerSample = LosslessDepth(st->codecpar);
  info.NominalBitRate = st->codecpar->bit_rate <= 0 || DurationIsEstimate(ctx_);
  info.SoleStream = SoleSoundStream(ctx_, st);
  return info;
}

TVideoStreamInfo TCustomDecoder::GetVideoStreamInfo(int streamIndex) {
  TVideoStreamInfo info;
  const AVStream* st = StreamOfKind(streamIndex, AVMEDIA_TYPE_VIDEO, firstVideoStream_,
                                    "no video stream.", "stream #%d is not video stream.");
  if (!st) return info;
  FillCommon(info, st);
  const AVCodecParameters* par = st->codecpar;
  info.Height = par->height;
  info.Width = par->width;
  info.PixFmt = par->format;
  info.SampleAspect =
      st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
  if (info.SampleAspect.num > 0 && info.SampleAspect.den > 0 && par->height > 0) {
    ff::av_reduce(&info.DisplayAspect.num, &info.DisplayAspect.den,
                  std::int64_t(par->width) * info.SampleAspect.num,
                  std::int64_t(par->height) * info.SampleAspect.den, 1024 * 1024);
    info.SampleAspectRatio = float(av_q2d(info.SampleAspect));
    info.DisplayAspectRatio = float(av_q2d(info.DisplayAspect));
  }
  info.FrameRate = st->avg_frame_rate.den ? st->avg_frame_rate : st->r_frame_rate;
  return info;
}

int TCustomDecoder::MainAudioStream() {
  if (!CheckLoaded()) return -1;
  int chosen = -1, most = 0;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    const AVCodecParameters* par = ctx_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->ch_layout.nb_channels > most) {
      most = par->ch_layout.nb_channels;
      chosen = int(i);
    }
  }
  return chosen;
}

int TCustomDecoder::AttachedPictureStream() {
  if (!CheckLoaded()) return -1;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    const AVStream* st = ctx_->streams[i];
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0) return int(i);
  }
  return -1;
}

bool TCustomDecoder::PictureReadable(int streamIndex) {
  if (!CheckLoaded() || streamIndex < 0 || streamIndex >= int(ctx_->nb_streams)) return false;
  const AVCodecParameters* par = ctx_->streams[streamIndex]->codecpar;
  return par->codec_id != AV_CODEC_ID_NONE && par->width > 0 && par->height > 0;
}

std::int64_t TCustomDecoder::AttachedPictureBytes(int streamIndex) {
  if (!CheckLoaded() || streamIndex < 0 || streamIndex >= int(ctx_->nb_streams)) return 0;
  return std::max(ctx_->streams[streamIndex]->attached_pic.size, 0);
}

namespace {

void AppendEntries(const AVDictionary* dict,
                   std::vector<std::pair<std::string, std::string>>& entries) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
    entries.emplace_back(e->key ? e->key : "", e->value ? e->value : "");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TCustomDecoder::MetadataEntries(int streamIndex) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!CheckLoaded()) return entries;
  AppendEntries(ctx_->metadata, entries);
  if (streamIndex >= 0 && streamIndex < int(ctx_->nb_streams))
    AppendEntries(ctx_->streams[streamIndex]->metadata, entries);
  return entries;
}

bool TCustomDecoder::IsVideoStream(int streamIndex) {
  if (!CheckLoaded()) return false;
  if (streamIndex < 0 || streamIndex >= int(ctx_->nb_streams))
    return Fail(llError, Format("stream index #%d is invalid.", streamIndex));
  return ctx_->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

void TFFDecoder::AfterLoad() {
  const char* value = ScalerOptions().Get("sws_flags");
  if (!value) return;
  const AVClass* cls = ff::sws_get_class();
  const AVOption* opt = ff::av_opt_find(&cls, "sws_flags", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  int flags = 0;
  if (opt && ff::av_opt_eval_flags(&cls, opt, value, &flags) >= 0)
    scalerFlags_ = flags;
  else
    GetLogger().LogFmt(this, llError, "Invalid value %s for option sws_flags, ignored.", value);
}

bool TFFDecoder::Seek(std::int64_t position, int flags, int streamIndex) {
  if (!CheckLoaded()) return false;
  AVFormatContext* ic = Context();
  if (!OwnsContext()) return Fail(llWarning, "file cannot be seeked, handle is readonly.");
  if (ic->iformat && std::strcmp(ic->iformat->name, "image2") == 0)
    return Fail(llInfo, "\"image2\" format cannot to be seeked.");
  if (streamIndex >= int(ic->nb_streams))
    return Fail(llError, Format("stream index #%d is invalid.", streamIndex));
  const bool bytes = (flags & AVSEEK_FLAG_BYTE) != 0;
  if (bytes && ic->pb) {
    GetLogger().LogFmt(this, llDebug, "%s.%s: current position %lld bytes", "TFFDecoder", "Seek()",
                       static_cast<long long>(ff::avio_seek(ic->pb, 0, SEEK_CUR)));
    GetLogger().LogFmt(this, llDebug, "%s.%s: seek to position %lld bytes", "TFFDecoder", "Seek()",
                       static_cast<long long>(position));
  }
  const int rc = SeekBlocking(bytes ? -1 : streamIndex, position, flags);
  if (rc >= 0) return true;
  if (bytes)
    return Fail(llError, Format("%s.%s: could not seek to position %lld bytes", "TFFDecoder",
                                "Seek()", static_cast<long long>(position)));
  const AVRational tb = streamIndex >= 0 ? RepairedTimeBase(ic->streams[streamIndex]->time_base)
                                         : AVRational{1, AV_TIME_BASE};
  return Fail(llError, Format("%s.%s: could not seek to position %0.3f seconds", "TFFDecoder",
                              "Seek()", double(position) * av_q2d(tb)));
}

int TCustomDecoder::SeekBlocking(int streamIndex, std::int64_t position, int flags) {
  timing_.ReadTimeout = ReadTimeout();
  abort_ = false;
  timing_.MarkReadStart();
  const int rc = ff::av_seek_frame(ctx_, streamIndex, position, flags);
  timing_.ReadStart = NoStartTime;
  return rc;
}

}  // namespace qnb
