// Creating one output file of a task: TCustomFFmpegOpt::OpenOutputFile.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/base/FFFileNames.h"
#include "media/base/FFLog.h"
#include "media/core/FFmpegFilters.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb {

using namespace fileopen;

namespace {

// Thrown inside OpenOutputFile for a step failure whose text is already in
// LastErrorText: the clean-up runs and the result is -1.
struct StepFailed {};

[[noreturn]] void Fail(TCustomFFmpegOpt& task, const std::string& text,
                       TFailureKind kind = TFailureKind::Other) {
  task.LastErrorText = text;
  task.LastFailureKind = kind;
  Log(task, llFatal, text);
  throw StepFailed();
}

// -t wins over -to; -to alone becomes a duration from the start.
void ResolveStopTime(TCustomFFmpegOpt& task, TFileOptions& o) {
  if (o.StopTime == Unlimited) return;
  if (o.RecordingTime != Unlimited) {
    Log(task, llWarning, "-t and -to cannot be used together; using -t.");
    o.StopTime = Unlimited;
    return;
  }
  const int64_t start = o.StartTime == NoTimestamp ? 0 : o.StartTime;
  if (o.StopTime <= start) Fail(task, "-to value smaller than -ss; aborting.");
  o.RecordingTime = o.StopTime - start;
}

OutputContextPtr CreateMuxer(TCustomFFmpegOpt& task, TFileOptions& o, const std::string& name) {
  const char* format = o.FormatName.empty() ? nullptr : o.FormatName.c_str();
  // The library says only "invalid argument" when it knows no such muxer.
  if (!ff::av_guess_format(format, format ? nullptr : name.c_str(), nullptr))
    Fail(task, ErrorText(name, AVERROR_MUXER_NOT_FOUND));
  AVFormatContext* oc = nullptr;
  const int err = ff::avformat_alloc_output_context2(&oc, nullptr, format, name.c_str());
  if (!oc) Fail(task, ErrorText(name, err < 0 ? err : AVERROR(ENOMEM)));
  return MakeOutputContextPtr(oc);
}

AVFormatContext* AppendOutputFileRec(TCustomFFmpegOpt& task, TFileOptions& o,
                                     OutputContextPtr context) {
  AVFormatContext* oc = context.get();
  auto of = std::make_shared<TOutputFileRec>();
  of->Context = std::move(context);
  of->OstIndex = int(task.OutputStreams.size());
  of->RecordingTime = o.RecordingTime;
  of->StartTime = o.StartTime;
  of->LimitFilesize = o.LimitFilesize;
  of->Shortest = o.Shortest;
  of->Opts.Merge(o.Group->FormatOpts.get());
  task.OutputFiles.push_back(of);
  if (o.RecordingTime != Unlimited) {
    oc->duration = o.RecordingTime;
    task.ExpectedDuration = std::max(task.ExpectedDuration, o.RecordingTime);
  }
  oc->interrupt_callback = task.WriteInterrupt();
  return oc;
}

// Codec "flags" of the file also apply to copied streams and attachments.
void ApplyCopyFlags(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, int first) {
  for (size_t i = first; i < task.OutputStreams.size(); ++i) {
    TOutputStreamRec& ost = *task.OutputStreams[i];
    if (!ost.StreamCopy && ost.AttachmentFilename.empty()) continue;
    const AVDictionaryEntry* e = nullptr;
    while ((e = ff::av_dict_get(o.Group->CodecOpts.get(), "flags", e, AV_DICT_IGNORE_SUFFIX))) {
      const char* specifier = std::strlen(e->key) > 6 ? e->key + 6 : "";
      if (*specifier && MatchStreamSpecifier(oc, ost.Stream, specifier) <= 0) continue;
      if (ff::av_opt_set(ost.EncoderContext.get(), "flags", e->value, 0) < 0)
        Fail(task, "failed to set flags");
    }
  }
}

void CheckUnusedEncoderOptions(TCustomFFmpegOpt& task, TFileOptions& o, int first,
                               const std::string& name) {
  std::vector<const AVDictionary*> used;
  for (size_t i = first; i < task.OutputStreams.size(); ++i)
    used.push_back(task.OutputStreams[i]->EncoderOpts.get());
  if (CheckUnusedCodecOptions(task, o.Group->CodecOpts.get(), used, true,
                              int(task.OutputFiles.size()) - 1, name) < 0)
    throw StepFailed();
}

void OpenDestination(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                     const std::string& name) {
  if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(name.c_str()))
    Fail(task, ErrorText(name, AVERROR(EINVAL)));
  if (!(oc->oformat->flags & AVFMT_NOFILE)) {
    task.MarkWriteStart();
    const int err = ff::avio_open2(&oc->pb, name.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback,
                                   task.OutputFiles.back()->Opts.Ref());
    if (err < 0) Fail(task, ErrorText(name, err));
  }
  if (o.MuxPreload != 0)
    task.OutputFiles.back()->Opts.Set(
        "preload", std::to_string(std::lrint(double(o.MuxPreload) * AV_TIME_BASE)).c_str());
  oc->max_delay = int(std::lrint(double(o.MuxMaxDelay) * AV_TIME_BASE));
}

// Streams of the new file, chosen by maps or automatically.
void CreateStreams(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc, bool join) {
  BindUnlabeledGraphOutputs(task, o, oc);
  // The feed-server muxer ("ffm") and its stream templates no longer exist in
  // the library, so there is nothing to take from a feed.
  if (o.StreamMaps.empty())
    SelectStreamsAutomatically(task, o, oc, SelectionCandidates(task, join, -1));
  else if (CreateMappedStreams(task, o, oc, join) < 0)
    throw StepFailed();
  CreateAttachmentStreams(task, o, oc);
}

// Removes what a failed OpenOutputFile added: the file record (closing the
// file and deleting it while empty) and the streams created for it.
void DropOutput(TCustomFFmpegOpt& task, size_t files, size_t streams) {
  task.OutputStreams.resize(std::min(streams, task.OutputStreams.size()));
  task.OutputFiles.resize(std::min(files, task.OutputFiles.size()));
}

}  // namespace

int TCustomFFmpegOpt::OpenOutputFile(TFileOptions& o, const std::string& optionString, bool join,
                                     const std::string& fileName, const std::string& presetText) {
  const std::string name = MakeFFmpegFileName(fileName);
  const int ret = ParseOptions(o, optionString, ofOutput, name, "output file", presetText);
  if (ret < 0) return ret;
  const size_t fileCount = OutputFiles.size();
  const size_t streamCount = OutputStreams.size();
  try {
    if (Joined || (join && InputFiles.size() > 1 && !OutputFiles.empty()))
      Fail(*this, "Cannot join more than one output file.");
    const bool joinMode = join && InputFiles.size() > 1;
    if (qnb::ConfigureComplexGraphs(*this) < 0)
      Fail(*this, "Error configuring filters.", TFailureKind::FilterFailed);
    ResolveStopTime(*this, o);
    AVFormatContext* oc = AppendOutputFileRec(*this, o, CreateMuxer(*this, o, name));
    CreateStreams(*this, o, oc, joinMode);
    ApplyCopyFlags(*this, o, oc, int(streamCount));
    CheckUnusedEncoderOptions(*this, o, int(streamCount), fileName);
    OpenDestination(*this, o, oc, name);
    const int index = int(OutputFiles.size()) - 1;
    ApplyMetadata(*this, o, oc, index);
    if (joinMode) {
      if (PrepareJoinSegments(*this, o, oc) < 0) throw StepFailed();
      Joined = true;
    }
    return index;
  } catch (const StepFailed&) {
    DropOutput(*this, fileCount, streamCount);
    return -1;
  } catch (...) {
    DropOutput(*this, fileCount, streamCount);
    throw;
  }
}

}  // namespace qnb
