// Progress reports of a run: the callback, the status line, the progress
// output's key=value lines, and the statistics at the end of the run.
#include <QString>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "media/base/FFFileNames.h"
#include "media/base/FFLog.h"
#include "media/core/FFProgress.h"
#include "media/core/FFmpeg.h"
#include "media/core/FFmpegText.h"
#include "media/loader/FFApi.h"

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

// The output streams a report looks at: in join mode those of the segment
// (the last input's when the segment is negative), else all.
std::pair<int, int> ReportedStreams(const TCustomFFmpeg& task, int segment) {
  const int last = int(task.OutputStreams.size()) - 1;
  if (!task.Joined || task.SegmentStreams <= 0) return {0, last};
  const int seg = segment >= 0 ? segment : int(task.InputFiles.size()) - 1;
  const int first = std::max(0, seg * task.SegmentStreams);
  return {first, std::min(last, first + task.SegmentStreams - 1)};
}

// The video counts and the output time of the streams first..last into s.
void ScanOutputStreams(const TCustomFFmpeg& task, std::pair<int, int> range, double elapsedSec,
                       TProgressSnapshot& s) {
  bool videoSeen = false;
  for (int i = range.first; i <= range.second; ++i) {
    const TOutputStreamRec& ost = *task.OutputStreams[std::size_t(i)];
    // The libraries keep no coded frame any more and audio encoders report
    // no quantiser: the quality stays unknown (-1).
    if (MediaTypeOf(ost) == AVMEDIA_TYPE_VIDEO) {
      if (videoSeen) {
        s.OtherVideo.push_back({ost.FileIndex, ost.Index, -1.0f});
      } else if (!ost.SegmentDone) {
        videoSeen = true;
        if (ost.FrameNumber < 1) continue;
        s.FrameNumber = ost.FrameNumber;
        s.Fps = elapsedSec > 1 ? ost.FrameNumber / elapsedSec : 0;
        s.VideoFile = ost.FileIndex;
        s.VideoStream = ost.Index;
      }
    }
    if (!ost.Stream) continue;
    const std::int64_t end = ff::av_stream_get_end_pts(ost.Stream);
    if (end == AV_NOPTS_VALUE) continue;
    s.Pts = std::max(s.Pts, ff::av_rescale_q(end, ost.Stream->time_base, Microseconds));
  }
}

TProgressValues ValuesOf(const TProgressSnapshot& s, int segment, std::int64_t expected) {
  TProgressValues v;
  const bool noPts = s.Pts == std::numeric_limits<std::int64_t>::min();
  const std::int64_t pts = noPts ? 0 : s.Pts;
  v.FileIndex = s.Final ? -1 : segment;
  v.FrameNumber = s.FrameNumber >= 1 ? s.FrameNumber : -1;
  v.FPS = s.FrameNumber >= 1 ? int(std::lround(s.Fps)) : -1;
  v.BitRate = ProgressBitRate(s.Size, pts < 0 ? -pts : pts);
  v.CurrentSize = s.Size < 0 ? 0 : s.Size;
  v.CurrentDuration = noPts ? 0 : std::max<std::int64_t>(0, s.Pts);
  v.TotalDuration = expected;
  return v;
}

}  // namespace

void TCustomFFmpeg::ReportProgress(int segment, bool final, std::int64_t now,
                                   std::int64_t timerStart) {
  if (PrintStats == 0 && !final && !ProgressAvio && !OnProgressCallback) return;
  if (!final && !ProgressDue(now)) return;

  TProgressSnapshot s;
  s.Final = final;
  s.DupFrames = DupFrames;
  s.DropFrames = DropFrames;
  s.Size = FirstOutputSize(OutputFiles);
  ScanOutputStreams(*this, ReportedStreams(*this, segment), double(now - timerStart) / 1e6, s);
  const TProgressValues v = ValuesOf(s, segment, ExpectedDuration);
  if (OnProgressCallback) DeliverProgress(v);
  const bool dupDropNews = DupDropChanged && OnProgressCallback && (DupFrames || DropFrames);
  if (dupDropNews) DupDropChanged = false;
  if ((PrintStats != 0 && !OnProgressCallback) || final || dupDropNews)
    GetLogger().Log(this, llInfo, FormatStatusLine(s));

  if (ProgressAvio) {
    const std::string script = FormatProgressScript(s);
    ff::avio_write(ProgressAvio.get(), reinterpret_cast<const unsigned char*>(script.data()),
                   int(script.size()));
    ff::avio_flush(ProgressAvio.get());
    if (final) ProgressAvio.reset();
  }
  if (final) PrintFinalStatistics(v.CurrentSize);
}

namespace {

// The file name a library context was opened with, as the user gave it.
std::string FileNameOf(const AVFormatContext* c) {
  if (!c || !c->url) return {};
  return QString::fromStdWString(FFmpegFileNameToWide(c->url)).toStdString();
}

void LogInputStatistics(const TCustomFFmpeg& task) {
  TFFLogger& log = GetLogger();
  for (std::size_t f = 0; f < task.InputFiles.size(); ++f) {
    log.LogFmt(&task, llVerbose, "Input file #%d (%s):", int(f),
               FileNameOf(task.InputFiles[f]->Context.get()).c_str());
    std::uint64_t packets = 0, bytes = 0;
    for (const auto& ist : task.InputStreams) {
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
      log.Log(&task, llVerbose, line);
      packets += ist->PacketCount;
      bytes += ist->DataSize;
    }
    log.LogFmt(&task, llVerbose, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) demuxed",
               packets, bytes);
  }
}

void LogOutputStatistics(const TCustomFFmpeg& task) {
  TFFLogger& log = GetLogger();
  for (std::size_t f = 0; f < task.OutputFiles.size(); ++f) {
    log.LogFmt(&task, llVerbose, "Output file #%d (%s):", int(f),
               FileNameOf(task.OutputFiles[f]->Context.get()).c_str());
    std::uint64_t packets = 0, bytes = 0;
    for (const auto& ost : task.OutputStreams) {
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
      log.Log(&task, llVerbose, line);
      packets += ost->PacketsWritten;
      bytes += ost->DataSize;
    }
    log.LogFmt(&task, llVerbose, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) muxed", packets,
               bytes);
  }
}

}  // namespace

void TCustomFFmpeg::PrintFinalStatistics(std::int64_t totalSize) {
  std::uint64_t sizes[AVMEDIA_TYPE_NB + 1] = {};  // by media type; the last: other
  std::uint64_t data = 0, header = 0;
  for (const auto& ost : OutputStreams) {
    const int type = MediaTypeOf(*ost);
    const bool known =
        type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE;
    sizes[known ? type : AVMEDIA_TYPE_NB] += ost->DataSize;
    data += ost->DataSize;
    if (ost->EncoderContext)
      header += std::uint64_t(std::max(0, ost->EncoderContext->extradata_size));
  }
  const std::uint64_t video = sizes[AVMEDIA_TYPE_VIDEO], audio = sizes[AVMEDIA_TYPE_AUDIO];
  const std::uint64_t subtitle = sizes[AVMEDIA_TYPE_SUBTITLE], other = sizes[AVMEDIA_TYPE_NB];
  std::string overhead = "unknown";
  if (data > 0 && totalSize > 0 && std::uint64_t(totalSize) >= data)
    overhead = Format("%f%%", 100.0 * double(std::uint64_t(totalSize) - data) / double(data));
  TFFLogger& log = GetLogger();
  log.LogFmt(this, llInfo,
             "video:%1.0fkB audio:%1.0fkB subtitle:%1.0fkB other streams:%1.0fkB global "
             "headers:%1.0fkB muxing overhead: %s",
             video / 1024.0, audio / 1024.0, subtitle / 1024.0, other / 1024.0, header / 1024.0,
             overhead.c_str());
  LogInputStatistics(*this);
  LogOutputStatistics(*this);
  if (video + data + audio + subtitle + header == 0)
    log.Log(this, llWarning,
            "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if "
            "used)");
  log.LogFmt(this, llInfo, "%" PRId64 " frames successfully decoded, %" PRId64 " decoding errors",
             DecodedFrames, DecodeErrors);
}

}  // namespace qnb
