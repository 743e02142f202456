// A filter graph of one chain: a buffer source, the chain's filters given as
// graph text ("yadif", "atrim=start=1,ebur128"), a buffer sink. One thread.
#pragma once

#include <string>

#include "media/base/FFOwners.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

struct TFilterChain {
  FilterGraphPtr Graph;
  AVFilterContext* Source = nullptr;  // owned by Graph
  AVFilterContext* Sink = nullptr;    // owned by Graph

  // (Re)makes the graph for pictures (AVMEDIA_TYPE_VIDEO) or samples, the
  // source described by sourceArgs; 0, or a library error code with the
  // chain left closed.
  int Open(AVMediaType type, const std::string& sourceArgs, const std::string& filters);
  void Close();
  bool IsOpen() const { return Graph != nullptr; }
};

}  // namespace qnb
