// Progress reports of a run: the callback, the status line, the progress
// output's key=value lines, and the statistics at the end of the run.
#include <cinttypes>
#include <cmath>
#include <limits>
#include <string>

#include "FFApi.h"
#include "FFLog.h"
#include "FFProgress.h"
#include "FFmpeg.h"
#include "FFmpegText.h"

namespace qnb {

namespace {

constexpr AVRational Microseconds{1, AV_TIME_BASE};

int MediaTypeOf(const TOutputStreamRec& ost) {
  return ost.Stream && ost.Stream->codecpar ? ost.Stream->codecpar->codec_type
                                            : AVMEDIA_TYPE_UNKNOWN;
}

// Bytes written into the first output file so far; negative when unknown.
std::int64_t FirstOutputSize(const std::vector<std::shared_ptr<TOutputFileRec>>& files) {
  if (files.empty() || !files[0]->Context || !files[0]->Context->pb) return -1;
  AVIOContext* pb = files[0]->Context->pb;
  const std::int64_t size = ff::avio_size(pb);
  return size > 0 ? size : ff::avio_seek(pb, 0, SEEK_CUR);
}

}  // namespace

void TCustomFFmpeg::ReportProgress(int segment, bool final, std::int64_t now,
                                   std::int64_t timerStart) {
  if (PrintStats == 0 && !final && !ProgressAvio && !OnProgressCallback) return;
  if (!final && !ProgressDue(now)) return;

  TProgressSnapshot s;
  s.Final = final;
  s.Size = FirstOutputSize(OutputFiles);
  TProgressValues v;
  int first = 0;
  int last = int(OutputStreams.size()) - 1;
  if (Joined && SegmentStreams > 0) {
    const int seg = segment >= 0 ? segment : int(InputFiles.size()) - 1;
    first = seg * SegmentStreams;
    last = std::min(last, first + SegmentStreams - 1);
  }
  bool videoSeen = false;
  for (int i = std::max(0, first); i <= last; ++i) {
    const TOutputStreamRec& ost = *OutputStreams[std::size_t(i)];
    // The libraries keep no coded frame any more; an audio encoder reports
    // no quantiser, so the quality stays unknown.
    v.Quality = -1.0f;
    if (MediaTypeOf(ost) == AVMEDIA_TYPE_VIDEO) {
      if (videoSeen) {
        s.OtherVideo.push_back({ost.FileIndex, ost.Index, v.Quality});
      } else if (!ost.SegmentDone) {
        videoSeen = true;
        if (ost.FrameNumber < 1) continue;
        const double t = double(now - timerStart) / 1000000.0;
        s.FrameNumber = ost.FrameNumber;
        s.Fps = t > 1 ? ost.FrameNumber / t : 0;
        s.VideoQuality = v.Quality;
        s.VideoFile = ost.FileIndex;
        s.VideoStream = ost.Index;
      }
    }
    if (!ost.Stream) continue;
    const std::int64_t end = ff::av_stream_get_end_pts(ost.Stream);
    if (end == AV_NOPTS_VALUE) continue;
    const std::int64_t us = ff::av_rescale_q(end, ost.Stream->time_base, Microseconds);
    s.Pts = std::max(s.Pts, us);
    v.CurrentDuration = std::max(v.CurrentDuration, us);
  }

  const std::int64_t pts = s.Pts == std::numeric_limits<std::int64_t>::min() ? 0 : s.Pts;
  v.FileIndex = final ? -1 : segment;
  v.FrameNumber = s.FrameNumber >= 1 ? s.FrameNumber : -1;
  v.FPS = s.FrameNumber >= 1 ? int(std::lround(s.Fps)) : -1;
  v.BitRate = ProgressBitRate(s.Size, pts < 0 ? -pts : pts);
  v.CurrentSize = s.Size < 0 ? 0 : s.Size;
  v.TotalDuration = ExpectedDuration;
  const std::string status = FormatStatusLine(s);
  if (OnProgressCallback) DeliverProgress(v);
  if ((PrintStats != 0 && !OnProgressCallback) || final) GetLogger().Log(this, llInfo, status);

  if (ProgressAvio) {
    const std::string script = FormatProgressScript(s);
    ff::avio_write(ProgressAvio.get(), reinterpret_cast<const unsigned char*>(script.data()),
                   int(script.size()));
    ff::avio_flush(ProgressAvio.get());
    if (final) ProgressAvio.reset();
  }
  if (final) PrintFinalStatistics(v.CurrentSize);
}

void TCustomFFmpeg::PrintFinalStatistics(std::int64_t totalSize) {
  std::uint64_t video = 0, audio = 0, subtitle = 0, other = 0, data = 0, header = 0;
  for (const auto& ost : OutputStreams) {
    switch (MediaTypeOf(*ost)) {
      case AVMEDIA_TYPE_VIDEO:
        video += ost->DataSize;
        break;
      case AVMEDIA_TYPE_AUDIO:
        audio += ost->DataSize;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        subtitle += ost->DataSize;
        break;
      default:
        other += ost->DataSize;
        break;
    }
    data += ost->DataSize;
    if (ost->EncoderContext)
      header += std::uint64_t(std::max(0, ost->EncoderContext->extradata_size));
  }
  std::string overhead = "unknown";
  if (data > 0 && totalSize > 0 && std::uint64_t(totalSize) >= data)
    overhead = Format("%f%%", 100.0 * double(std::uint64_t(totalSize) - data) / double(data));
  TFFLogger& log = GetLogger();
  log.LogFmt(this, llInfo,
             "video:%1.0fkB audio:%1.0fkB subtitle:%1.0fkB other streams:%1.0fkB global "
             "headers:%1.0fkB muxing overhead: %s",
             video / 1024.0, audio / 1024.0, subtitle / 1024.0, other / 1024.0, header / 1024.0,
             overhead.c_str());

  for (std::size_t f = 0; f < InputFiles.size(); ++f) {
    const AVFormatContext* ic = InputFiles[f]->Context.get();
    log.LogFmt(this, llVerbose, "Input file #%d (%s):", int(f), ic && ic->url ? ic->url : "");
    std::uint64_t packets = 0, bytes = 0;
    for (const auto& ist : InputStreams) {
      if (ist->FileIndex != int(f) || !ist->Stream) continue;
      const int type = ist->Stream->codecpar->codec_type;
      std::string line = Format(
          "  Input stream #%d:%d (%s): %" PRIu64 " packets read (%" PRIu64 " bytes); ", int(f),
          ist->Stream->index, MediaTypeDisplayName(type), ist->PacketCount, ist->DataSize);
      if (ist->DecodingNeeded) {
        line += Format("%" PRIu64 " frames decoded", ist->FramesDecoded);
        if (type == AVMEDIA_TYPE_AUDIO)
          line += Format(" (%" PRIu64 " samples)", ist->SamplesDecoded);
        line += "; ";
      }
      log.Log(this, llVerbose, line);
      packets += ist->PacketCount;
      bytes += ist->DataSize;
    }
    log.LogFmt(this, llVerbose, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) demuxed", packets,
               bytes);
  }

  for (std::size_t f = 0; f < OutputFiles.size(); ++f) {
    const AVFormatContext* oc = OutputFiles[f]->Context.get();
    log.LogFmt(this, llVerbose, "Output file #%d (%s):", int(f), oc && oc->url ? oc->url : "");
    std::uint64_t packets = 0, bytes = 0;
    for (const auto& ost : OutputStreams) {
      if (ost->FileIndex != int(f)) continue;
      const int type = MediaTypeOf(*ost);
      std::string line =
          Format("  Output stream #%d:%d (%s): ", int(f), ost->Index, MediaTypeDisplayName(type));
      if (ost->EncodingNeeded) {
        line += Format("%" PRIu64 " frames encoded", ost->FramesEncoded);
        if (type == AVMEDIA_TYPE_AUDIO)
          line += Format(" (%" PRIu64 " samples)", ost->SamplesEncoded);
        line += "; ";
      }
      line += Format("%" PRIu64 " packets muxed (%" PRIu64 " bytes); ", ost->PacketsWritten,
                     ost->DataSize);
      log.Log(this, llVerbose, line);
      packets += ost->PacketsWritten;
      bytes += ost->DataSize;
    }
    log.LogFmt(this, llVerbose, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) muxed", packets,
               bytes);
  }

  if (video + data + audio + subtitle + header == 0)
    log.Log(this, llWarning,
            "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if "
            "used)");
  log.LogFmt(this, llInfo, "%" PRId64 " frames successfully decoded, %" PRId64 " decoding errors",
             DecodedFrames, DecodeErrors);
}

}  // namespace qnb
