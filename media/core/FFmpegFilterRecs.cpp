// Graph records: owners of the library graph and in/out lists, pad names.
#include "media/core/FFmpegFilters.h"
#include "media/loader/FFApi.h"

namespace qnb {

bool IsStreamInGraph(const TFilterGraphRec& fg, const TInputStreamRec& ist) {
  for (const auto& in : fg.Inputs)
    if (in->InputStream == &ist) return true;
  return false;
}

std::string DescribeFilterPad(AVFilterContext* ctx, int pad, bool input) {
  std::string text = ctx->name ? ctx->name : "";
  const unsigned pads = input ? ctx->nb_inputs : ctx->nb_outputs;
  if (pads > 1) {
    const AVFilterPad* list = input ? ctx->input_pads : ctx->output_pads;
    const char* padName = ff::avfilter_pad_get_name(list, pad);
    text += ":";
    text += padName ? padName : "";
  }
  return text;
}

}  // namespace qnb
