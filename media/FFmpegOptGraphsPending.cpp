// Complex filter graphs (filter_complex) need the core's graph configuration.
// Until it is part of the build, an output of a task with such a graph fails
// with a clear text; tasks without one are not affected.
#include "FFmpegOptOpen.h"

namespace qnb::fileopen {
namespace {

const char* const kNotAvailable = "Complex filter graphs are not available in this build";

}  // namespace

int ConfigureComplexGraphs(TCustomFFmpegOpt& task) {
  if (task.FilterGraphDescs.empty()) return 0;
  Log(task, llError, kNotAvailable);
  return AVERROR(ENOSYS);
}

void BindUnlabeledGraphOutputs(TCustomFFmpegOpt&, TFileOptions&, AVFormatContext*) {
  // Without configured graphs there are no graph outputs to bind.
}

int BindLabeledGraphOutput(TCustomFFmpegOpt& task, TFileOptions&, AVFormatContext*,
                           const std::string& label) {
  task.LastErrorText =
      Fmt("Output with label \"%s\" does not exist in any defined filter graph, "
          "or was already used elsewhere.",
          label.c_str());
  Log(task, llFatal, task.LastErrorText);
  return -1;
}

}  // namespace qnb::fileopen
