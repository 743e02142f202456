#include "media/base/FFFilterChain.h"

#include "media/loader/FFApi.h"

namespace qnb {

int TFilterChain::Open(AVMediaType type, const std::string& sourceArgs,
                       const std::string& filters) {
  Close();
  Graph.reset(ff::avfilter_graph_alloc());
  if (!Graph) return AVERROR(ENOMEM);
  const bool video = type == AVMEDIA_TYPE_VIDEO;
  int rc = ff::avfilter_graph_create_filter(&Source,
                                            ff::avfilter_get_by_name(video ? "buffer" : "abuffer"),
                                            "in", sourceArgs.c_str(), nullptr, Graph.get());
  if (rc >= 0)
    rc = ff::avfilter_graph_create_filter(
        &Sink, ff::avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out", nullptr,
        nullptr, Graph.get());
  FilterInOutPtr outputs(ff::avfilter_inout_alloc());
  FilterInOutPtr inputs(ff::avfilter_inout_alloc());
  if (rc >= 0 && (!outputs || !inputs)) rc = AVERROR(ENOMEM);
  if (rc >= 0) {
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = Source;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = Sink;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    rc = ff::avfilter_graph_parse_ptr(Graph.get(), filters.c_str(), &in, &out, nullptr);
    inputs.reset(in);
    outputs.reset(out);
  }
  if (rc >= 0) rc = ff::avfilter_graph_config(Graph.get(), nullptr);
  if (rc < 0) Close();
  return rc;
}

void TFilterChain::Close() {
  Graph.reset();
  Source = Sink = nullptr;
}

}  // namespace qnb
