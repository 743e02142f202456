// Main conversion loop: choose the lagging output, feed it, end cleanly.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "media/base/FFLog.h"
#include "media/base/FFUtils.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

namespace qnb {

namespace {
constexpr AVRational Microseconds{1, AV_TIME_BASE};
// Loop steps in a row without any packet read, frame decoded or packet
// written before a run counts as stuck; an idle step sleeps at most 10 ms.
constexpr int kMaxIdleSteps = 200;
}  // namespace

int TCustomFFmpeg::FirstSegmentEnd() const {
  return Joined ? std::min<int>(SegmentStreams, OutputStreams.size()) : int(OutputStreams.size());
}

void TCustomFFmpeg::SetSegmentRange() {
  if (Joined) {
    FirstStream = CurrentSegment * SegmentStreams;
    LastStream = FirstStream + SegmentStreams - 1;
  } else {
    FirstStream = 0;
    LastStream = int(OutputStreams.size()) - 1;
  }
}

void TCustomFFmpeg::Transcode() {
  timerStart_ = ff::av_gettime_relative();
  for (auto& f : InputFiles)
    if (f->RateEmu)
      for (int j = 0; j < f->StreamCount; ++j) InputStreams[f->IstIndex + j]->Start = timerStart_;
  CurrentSegment = 0;
  SetSegmentRange();
  int loopError = 0;
  std::string stall;
  int idleSteps = 0;
  while (!IsStopRequested()) {
    WaitUntilResumed();
    const std::int64_t now = ff::av_gettime_relative();
    if (!NeedOutput()) {
      GetLogger().Log(this, llVerbose, "No more output streams to write to, finishing.");
      break;
    }
    const std::uint64_t before = loopProgress_;
    const int ret = TranscodeStep();
    if (ret >= 0) {
      ReportProgress(CurrentSegment, false, now, timerStart_);
    } else if (ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
      GetLogger().Log(this, llError, ErrorText("Error while filtering", ret));
      loopError = ret;
      break;
    }
    // Counted in steps, not time: a slow machine makes fewer steps, never
    // more; an input that asks to be read later is waiting, not stuck.
    idleSteps = loopProgress_ != before || InputWaits() ? 0 : idleSteps + 1;
    if (idleSteps > kMaxIdleSteps) {
      stall = StallText();
      GetLogger().Log(this, llError, stall);
      break;
    }
  }
  FlushDecodersAtEnd();
  FlushEncoders();
  const int trailerFailures = WriteTrailers();
  ReportProgress(-1, true, ff::av_gettime_relative(), timerStart_);
  for (int i = 0; i < FirstSegmentEnd(); ++i)
    if (OutputStreams[i]->EncodingNeeded) {
      ff::av_freep(&OutputStreams[i]->EncoderContext->stats_in);
      OpenEncoders.Remove(OutputStreams[i].get());
    }
  for (auto& ist : InputStreams)
    if (ist->DecodingNeeded && !ist->DecoderClosed) CloseDecoder(*ist);
  const std::string empty = EmptyResultText();
  NoteRunReport();
  TranscodeSucceeded =
      !IsStopRequested() && trailerFailures == 0 && loopError == 0 && stall.empty();
  ReleaseStreamResources();
  if (trailerFailures) throw FFmpegException(WriteFailureText());
  if (IsStopRequested()) return;
  // The file is closed properly, but it holds only what came before the
  // error: that is not the conversion that was asked for.
  if (loopError)
    throw FFmpegException(ErrorText("Error while filtering", loopError),
                          TFailureKind::FilterFailed);
  if (!stall.empty()) throw FFmpegException(stall);
  // Not one frame decoded, only errors: the output holds no audio, which is
  // a failure of the input, not a successful conversion.
  if (DecodedFrames == 0 && DecodeErrors > 0) {
    TranscodeSucceeded = false;
    throw FFmpegException(lastDecodeError_.empty() ? "No frame of the input could be decoded"
                                                   : lastDecodeError_);
  }
  if (!empty.empty()) {
    TranscodeSucceeded = false;
    throw FFmpegException(empty);
  }
}

void TCustomFFmpeg::NoteRunReport() {
  // Joined segments write one library stream each in turn: their parts add up.
  std::map<const AVStream*, std::int64_t> written;
  std::map<const AVStream*, std::int64_t> encoded;
  for (const auto& ost : OutputStreams) {
    if (!ost->Stream || ost->Stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    written[ost->Stream] +=
        ff::av_rescale_q(ost->DurationWritten, ost->Stream->time_base, Microseconds);
    const int rate = ost->Stream->codecpar->sample_rate;
    if (ost->EncodingNeeded && rate > 0)
      encoded[ost->Stream] += ff::av_rescale(std::int64_t(ost->SamplesEncoded), 1000000, rate);
  }
  NoteOutputAudio();
  writtenAudio_ = -1;
  for (const auto& [stream, us] : written) writtenAudio_ = std::max(writtenAudio_, us);
  encodedAudio_ = -1;
  for (const auto& [stream, us] : encoded) encodedAudio_ = std::max(encodedAudio_, us);
  runNotice_.clear();
  if (DecodeErrors > 0 && DecodedFrames > 0)
    runNotice_ = Format("The source is damaged: %lld of %lld frames could not be decoded",
                        static_cast<long long>(DecodeErrors),
                        static_cast<long long>(DecodeErrors + DecodedFrames));
}

void TCustomFFmpeg::NoteOutputAudio() {
  outputAudio_.assign(OutputFiles.size(), {});
  for (const auto& ost : OutputStreams) {
    if (!ost->Stream || ost->Stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (ost->FileIndex < 0 || std::size_t(ost->FileIndex) >= outputAudio_.size()) continue;
    TOutputAudioReport& report = outputAudio_[std::size_t(ost->FileIndex)];
    const TOutputFileRec& of = *OutputFiles[std::size_t(ost->FileIndex)];
    if (of.Context && of.Context->oformat) report.Muxer = of.Context->oformat->name;
    report.SampleRate = ost->Stream->codecpar->sample_rate;
    // Joined segments write one stream in turn: their parts add up.
    report.WrittenUs = std::max<std::int64_t>(report.WrittenUs, 0) +
                       ff::av_rescale_q(ost->DurationWritten, ost->Stream->time_base, Microseconds);
    if (!ost->EncodingNeeded || report.SampleRate <= 0) continue;
    report.Encoded = true;
    report.EncodedUs =
        std::max<std::int64_t>(report.EncodedUs, 0) +
        ff::av_rescale(std::int64_t(ost->SamplesEncoded), 1000000, report.SampleRate);
    if (ost->EncoderContext) report.EncoderDelay = ost->EncoderContext->initial_padding;
  }
}

bool TCustomFFmpeg::InputWaits() const {
  for (const auto& f : InputFiles)
    if (f->Eagain) return true;
  return false;
}

std::string TCustomFFmpeg::StallText() const {
  for (int i = FirstStream; i <= LastStream; ++i) {
    const TOutputStreamRec& ost = *OutputStreams[i];
    if (ost.Finished) continue;
    std::string text = Format("Output stream #%d:%d", ost.FileIndex, ost.Index);
    if (ost.SourceIndex >= 0) {
      const TInputStreamRec& ist = *InputStreams[ost.SourceIndex];
      text += Format(" (from input stream #%d:%d)", ist.FileIndex, ist.Stream->index);
    }
    return text + " makes no progress; the conversion was ended";
  }
  return "The conversion makes no progress and was ended";
}

std::string TCustomFFmpeg::WriteFailureText() const {
  if (writeError_) return ErrorText("Cannot write the result", writeError_);
  return "At least one output file failed to be written trailer";
}

// Whether the stream was fed by an input that delivered packets.
bool TCustomFFmpeg::StreamHadSource(const TOutputStreamRec& ost) const {
  if (ost.SourceIndex >= 0) return InputStreams[ost.SourceIndex]->PacketCount > 0;
  return DecodedFrames > 0;
}

std::string TCustomFFmpeg::UnfedStreamText() const {
  for (const auto& ost : OutputStreams) {
    if (!ost->Stream || !ost->AttachmentFilename.empty() || ost->PacketsWritten > 0) continue;
    const int type = ost->Stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_ATTACHMENT) continue;
    if (!StreamHadSource(*ost)) continue;
    // A cut may leave no subtitle event inside it.
    const TOutputFileRec& of = *OutputFiles[ost->FileIndex];
    if (type == AVMEDIA_TYPE_SUBTITLE &&
        (of.RecordingTime != kUnlimitedTime || of.StartTime != kNoTimestamp))
      continue;
    return Format("Output stream #%d:%d (%s) received no data", ost->FileIndex, ost->Index,
                  ff::av_get_media_type_string(AVMediaType(type)));
  }
  const int files = Joined ? std::min<int>(1, OutputFiles.size()) : int(OutputFiles.size());
  for (int i = 0; i < files; ++i) {
    AVFormatContext* s = OutputFiles[i]->Context.get();
    if (!s || !s->pb || (s->oformat->flags & AVFMT_NOFILE)) continue;
    if (ff::avio_seek(s->pb, 0, SEEK_CUR) == 0)
      return Format("Nothing was written to output file #%d", i);
  }
  return {};
}

std::string TCustomFFmpeg::EmptyResultText() const {
  bool audioOutput = false;
  bool audioWritten = false;
  for (const auto& ost : OutputStreams) {
    if (!ost->Stream || ost->Stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    audioOutput = true;
    if (ost->PacketsWritten > 0) audioWritten = true;
  }
  if (audioOutput && !audioWritten) {
    for (const auto& ist : InputStreams)
      if (!ist->Discard && ist->PacketCount > 0) return "The result holds no audio";
    return "No audio could be read from the source";
  }
  return UnfedStreamText();
}

void TCustomFFmpeg::CloseDecoder(TInputStreamRec& ist) {
  ist.DecoderClosed = 1;
  ff::avcodec_close(ist.DecoderContext.get());
  if (ist.HwaccelUninit) ist.HwaccelUninit(ist.DecoderContext.get());
  OpenDecoders.Remove(&ist);
}

void TCustomFFmpeg::FlushDecodersAtEnd() {
  for (auto& ist : InputStreams) {
    if (InputFiles[ist->FileIndex]->EofReached || !ist->DecodingNeeded || ist->JoinFlushed)
      continue;
    ProcessInputPacket(*ist, nullptr);
  }
  ReapFilters();
}

int TCustomFFmpeg::WriteTrailers() {
  int failures = 0;
  const int count = Joined ? std::min<int>(1, OutputFiles.size()) : int(OutputFiles.size());
  for (int i = 0; i < count; ++i) {
    MarkWriteStart();
    const int ret = ff::av_write_trailer(OutputFiles[i]->Context.get());
    if (ret < 0) {
      GetLogger().Log(this, llError, ErrorText("av_write_trailer()", ret));
      ++failures;
      if (!writeError_) writeError_ = ret;
    }
  }
  return failures;
}

void TCustomFFmpeg::ReleaseStreamResources() {
  OpenDecoders.Release([this](TInputStreamRec& ist) {
    if (!ist.DecodingNeeded || ist.DecoderClosed) return;
    ist.DecoderClosed = 1;
    ff::avcodec_close(ist.DecoderContext.get());
    if (ist.HwaccelUninit) ist.HwaccelUninit(ist.DecoderContext.get());
  });
  OpenEncoders.Release([](TOutputStreamRec& ost) {
    if (ost.EncodingNeeded) ff::av_freep(&ost.EncoderContext->stats_in);
  });
  for (int i = 0; i < FirstSegmentEnd(); ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    ost.PassLogFile.reset();
    ost.ForcedKeyframes.clear();
    ost.ForcedKeyframesExpr.reset();
    ost.Apad.clear();
    ost.Disposition.clear();
    ost.EncoderOpts.Clear();
    ost.SwrOpts.Clear();
    ost.ResampleOpts.Clear();
  }
  StreamResourcesFreed = true;
}

bool TCustomFFmpeg::NeedOutput() {
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    if (ost.Finished) continue;
    TOutputFileRec& of = *OutputFiles[ost.FileIndex];
    AVIOContext* pb = of.Context->pb;
    if (pb && ff::avio_seek(pb, 0, SEEK_CUR) >= of.LimitFilesize) continue;
    if (ost.FrameNumber >= ost.MaxFrames) {
      for (unsigned j = 0; j < of.Context->nb_streams; ++j)
        CloseOutputStream(*OutputStreams[of.OstIndex + j]);
      continue;
    }
    return true;
  }
  return false;
}

TOutputStreamRec* TCustomFFmpeg::ChooseOutput() {
  std::int64_t minimum = INT64_MAX;
  TOutputStreamRec* result = nullptr;
  for (int i = FirstStream; i <= LastStream; ++i) {
    TOutputStreamRec& ost = *OutputStreams[i];
    const std::int64_t dts =
        ost.LastMuxDts == AV_NOPTS_VALUE
            ? INT64_MIN
            : ff::av_rescale_q(ost.LastMuxDts, ost.Stream->time_base, Microseconds);
    if (!ost.Finished && dts < minimum) {
      minimum = dts;
      result = ost.Unavailable ? nullptr : &ost;
    }
  }
  return result;
}

void TCustomFFmpeg::ResetEagain() {
  for (auto& f : InputFiles) f->Eagain = 0;
  for (int i = FirstStream; i <= LastStream; ++i) OutputStreams[i]->Unavailable = 0;
}

bool TCustomFFmpeg::GotEagain() {
  for (int i = FirstStream; i <= LastStream; ++i)
    if (OutputStreams[i]->Unavailable) return true;
  return false;
}

int TCustomFFmpeg::TranscodeStep() {
  TOutputStreamRec* ost = ChooseOutput();
  if (!ost) {
    if (GotEagain()) {
      ResetEagain();
      std::this_thread::sleep_for(std::chrono::microseconds(10000));
      return 0;
    }
    GetLogger().Log(this, llVerbose, "No more inputs to read from, finishing.");
    return AVERROR_EOF;
  }
  TInputStreamRec* ist = nullptr;
  if (ost->Filter) {
    const int ret = TranscodeFromFilter(*ost->Filter->Owner, ist);
    if (ret < 0) return ret;
    if (!ist) return 0;
  } else {
    if (ost->SourceIndex < 0) RaiseFatal("Assertion failed in unit FFmpeg: no source stream");
    ist = InputStreams[ost->SourceIndex].get();
  }
  const int ret = ProcessInput(ist->FileIndex);
  if (ret == AVERROR(EAGAIN)) {
    if (InputFiles[ist->FileIndex]->Eagain) ost->Unavailable = 1;
    return 0;
  }
  if (ret < 0) return ret == AVERROR_EOF ? 0 : ret;
  return ReapFilters();
}

int TCustomFFmpeg::TranscodeFromFilter(TFilterGraphRec& fg, TInputStreamRec*& best) {
  best = nullptr;
  int ret = ff::avfilter_graph_request_oldest(fg.Graph.get());
  if (ret >= 0) return ReapFilters();
  if (ret == AVERROR_EOF) {
    ret = ReapFilters();
    for (auto& out : fg.Outputs)
      if (out->OutputStream) CloseOutputStream(*out->OutputStream);
    return ret;
  }
  if (ret != AVERROR(EAGAIN)) return ret;
  unsigned mostFailed = 0;
  for (auto& in : fg.Inputs) {
    TInputStreamRec* ist = in->InputStream;
    const TInputFileRec& f = *InputFiles[ist->FileIndex];
    if (f.Eagain || f.EofReached) continue;
    const unsigned failed = ff::av_buffersrc_get_nb_failed_requests(in->FilterContext);
    if (failed > mostFailed) {
      mostFailed = failed;
      best = ist;
    }
  }
  if (!best)
    for (auto& out : fg.Outputs)
      if (out->OutputStream) out->OutputStream->Unavailable = 1;
  return 0;
}

void TCustomFFmpeg::CloseOutputStream(TOutputStreamRec& ost) {
  TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  ost.Finished |= EncoderFinished;
  if (of.Shortest) {
    const std::int64_t end =
        ff::av_rescale_q(ost.SyncOpts - ost.FirstPts, ost.EncoderContext->time_base, Microseconds);
    of.RecordingTime = std::min(of.RecordingTime, end);
  }
}

void TCustomFFmpeg::FinishOutputStream(TOutputStreamRec& ost) {
  TOutputFileRec& of = *OutputFiles[ost.FileIndex];
  if (of.Shortest) {
    for (int j = 0; j < int(of.Context->nb_streams); ++j)
      OutputStreams[of.OstIndex + j]->Finished = EncoderFinished | MuxerFinished;
  } else {
    ost.Finished = EncoderFinished | MuxerFinished;
  }
}

void TCustomFFmpeg::CloseAllOutputStreams(TOutputStreamRec& ost, int ownBits, int othersBits) {
  for (auto& other : OutputStreams) other->Finished |= other.get() == &ost ? ownBits : othersBits;
}

}  // namespace qnb
