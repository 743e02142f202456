// Outputs of complex filter graphs (filter_complex) that become output streams.
#include <cstring>

#include "media/base/FFLog.h"
#include "media/core/FFmpegFilters.h"
#include "media/fileopen/FFmpegOptOpen.h"
#include "media/loader/FFApi.h"

namespace qnb::fileopen {
namespace {

AVMediaType PadType(const AVFilterInOut* out) {
  return ff::avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx);
}

// Filters of the stream's own and the complex graph exclude each other.
void CheckNoStreamFilters(TCustomFFmpegOpt& task, const TOutputStreamRec& ost) {
  if (ost.StreamCopy)
    task.RaiseFatal(Format("Streamcopy requested for output stream %d:%d, which is fed from a "
                           "complex filtergraph. Filtering and streamcopy cannot be used together.",
                           ost.FileIndex, ost.Index),
                    TFailureKind::FilterFailed);
  if (ost.Filters.empty() && ost.FiltersScript.empty()) return;
  const bool script = !ost.FiltersScript.empty();
  const char* what = script ? "Filtergraph script" : "Filtergraph";
  task.RaiseFatal(
      Format("%s \"%s\" was specified through the %s option for output stream %d:%d, "
             "which is fed from a complex filtergraph.\r\n%s and -filter_complex "
             "cannot be used together for the same stream.",
             what, script ? ost.FiltersScript.c_str() : ost.Filters.c_str(),
             script ? "-filter_script" : "-vf/-af/-filter", ost.FileIndex, ost.Index, what),
      TFailureKind::FilterFailed);
}

void BindGraphOutput(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                     TFilterGraphRec& fg, TOutputFilterRec& ofilter) {
  AVFilterInOut* out = ofilter.PendingOutput.get();
  TOutputStreamRec* ost = nullptr;
  switch (PadType(out)) {
    case AVMEDIA_TYPE_VIDEO:
      ost = &NewVideoStream(task, o, oc, -1);
      break;
    case AVMEDIA_TYPE_AUDIO:
      ost = &NewAudioStream(task, o, oc, -1);
      break;
    default:
      task.RaiseFatal("Only video and audio filters are supported currently.",
                      TFailureKind::FilterFailed);
  }
  ost->Filter = &ofilter;
  ofilter.OutputStream = ost;
  CheckNoStreamFilters(task, *ost);
  if (ConfigureOutputFilter(task, fg, ofilter, out) < 0)
    task.RaiseFatal("Error configuring filter.", TFailureKind::FilterFailed);
  ofilter.PendingOutput.reset();
}

bool Unbound(const TOutputFilterRec& f) { return !f.OutputStream && f.PendingOutput; }

}  // namespace

void BindUnlabeledGraphOutputs(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc) {
  for (auto& fg : task.FilterGraphs) {
    for (auto& ofilter : fg->Outputs) {
      if (!Unbound(*ofilter)) continue;
      const AVFilterInOut* out = ofilter->PendingOutput.get();
      if (out->name && *out->name) continue;
      switch (PadType(out)) {
        case AVMEDIA_TYPE_VIDEO:
          o.VideoDisable = 1;
          break;
        case AVMEDIA_TYPE_AUDIO:
          o.AudioDisable = 1;
          break;
        case AVMEDIA_TYPE_SUBTITLE:
          o.SubtitleDisable = 1;
          break;
        default:
          break;
      }
      BindGraphOutput(task, o, oc, *fg, *ofilter);
    }
  }
}

int BindLabeledGraphOutput(TCustomFFmpegOpt& task, TFileOptions& o, AVFormatContext* oc,
                           const std::string& label) {
  for (auto& fg : task.FilterGraphs)
    for (auto& ofilter : fg->Outputs) {
      if (!Unbound(*ofilter)) continue;
      const char* name = ofilter->PendingOutput->name;
      if (name && label == name) {
        BindGraphOutput(task, o, oc, *fg, *ofilter);
        return 0;
      }
    }
  task.LastErrorText = Format(
      "Output with label \"%s\" does not exist in any defined filter graph, "
      "or was already used elsewhere.",
      label.c_str());
  Log(task, llFatal, task.LastErrorText);
  return -1;
}

}  // namespace qnb::fileopen
