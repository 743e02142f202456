// Joined outputs: one segment of output streams per further input file, so
// that the inputs are written one after another into one output.
#include "media/loader/FFApi.h"
#include "media/base/FFLog.h"
#include "media/fileopen/FFmpegOptOpen.h"

namespace qnb::fileopen {
namespace {

// Gives input stream `source` to the first stream of its type in the segment
// that has no source yet.
void FillSegmentStream(TCustomFFmpegOpt& task, size_t segmentStart, int source) {
  TInputStreamRec& ist = *task.InputStreams[source];
  const AVMediaType type = ist.Stream->codecpar->codec_type;
  for (size_t i = segmentStart; i < task.OutputStreams.size(); ++i) {
    TOutputStreamRec& ost = *task.OutputStreams[i];
    if (ost.SourceIndex >= 0 || ost.Stream->codecpar->codec_type != type) continue;
    ost.SourceIndex = source;
    ost.SyncIst = &ist;
    ist.Discard = 0;
    ist.Stream->discard = AVDiscard(ist.UserSetDiscard);
    return;
  }
}

void FillSegmentSources(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, int file,
                        size_t segmentStart) {
  if (o.StreamMaps.empty()) {
    const TCandidates candidates = SelectionCandidates(task, false, file);
    for (AVMediaType type :
         {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE, AVMEDIA_TYPE_DATA}) {
      const int chosen = ChooseAutomatically(task, o, oc, candidates, type);
      if (chosen >= 0) FillSegmentStream(task, segmentStart, chosen);
    }
    return;
  }
  for (const TStreamMapEntry& m : o.StreamMaps) {
    if (m.Disabled || !m.LinkLabel.empty() || m.FileIndex != file) continue;
    const int source = task.InputFiles[file]->IstIndex + m.StreamIndex;
    if (!TypeDisabled(o, task.InputStreams[source]->Stream->codecpar->codec_type))
      FillSegmentStream(task, segmentStart, source);
  }
}

}  // namespace

int PrepareJoinSegments(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  const TOutputFileRec& first = *task.OutputFiles.back();
  const int segmentStreams = int(task.OutputStreams.size()) - first.OstIndex;
  task.SegmentStreams = segmentStreams;
  for (int file = 1; file < int(task.InputFiles.size()); ++file) {
    const size_t segmentStart = task.OutputStreams.size();
    for (int s = 0; s < segmentStreams; ++s) {
      std::shared_ptr<TOutputStreamRec> copy =
          task.OutputStreams[first.OstIndex + s]->CloneForSegment();
      copy->FileIndex = int(task.OutputFiles.size());
      copy->SourceIndex = -1;
      copy->SyncIst = nullptr;
      task.OutputStreams.push_back(std::move(copy));
    }
    FillSegmentSources(task, o, oc, file, segmentStart);
    for (size_t i = segmentStart; i < task.OutputStreams.size(); ++i) {
      if (task.OutputStreams[i]->SourceIndex >= 0) continue;
      task.LastErrorText = "Cannot join files with diffrent steams state";
      Log(task, llError, task.LastErrorText);
      task.SegmentStreams = 0;
      return -1;
    }
    auto segment = std::make_shared<TOutputFileRec>(first);
    segment->OstIndex = int(segmentStart);
    task.OutputFiles.push_back(std::move(segment));
  }
  int64_t total = 0;
  for (const auto& f : task.InputFiles)
    if (f->Context->duration != AV_NOPTS_VALUE && f->Context->duration > 0)
      total += f->Context->duration;
  task.ExpectedDuration = total ? total : -1;
  return 0;
}

}  // namespace qnb::fileopen
