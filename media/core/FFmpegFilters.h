// Filter graphs of a conversion task.
//
// Every encoded audio (or video) output stream receives its frames through a
// library filter graph that turns what the decoder delivers into exactly what
// the encoder accepts and applies the user's filters, volume, sync, channel
// map, padding and the start/duration cut. A simple graph has one input and
// one output and belongs to one output stream; a complex graph comes from
// "filter_complex".
//
// Ownership: the task (TCustomFFmpegOpt) owns its TFilterGraphRec list; a
// graph record owns its library graph and its input/output records. Stream
// records only point at the filter records (TInputStreamRec::Filters,
// TOutputStreamRec::Filter). The filter contexts belong to the library graph
// and die with it; a reconfiguration replaces the graph and every context.
//
// Threads: built by the thread that opens the task's files (complex graphs)
// and by the task's conversion thread (simple graphs, reconfiguration); never
// by two threads at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/base/FFOwners.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

class TCustomFFmpegOpt;
struct TInputStreamRec;
struct TOutputStreamRec;
struct TFilterGraphRec;

struct TInputFilterRec {
  AVFilterContext* FilterContext = nullptr;  // buffer source, owned by the graph
  TInputStreamRec* InputStream = nullptr;    // the stream that feeds it
  TFilterGraphRec* Owner = nullptr;
  std::string Name;  // the graph pad it is linked to
};

struct TOutputFilterRec {
  AVFilterContext* FilterContext = nullptr;  // buffer sink, owned by the graph
  TOutputStreamRec* OutputStream = nullptr;  // null until a complex output is bound
  TFilterGraphRec* Owner = nullptr;
  std::string Name;
  // A complex graph's unconnected output, kept until the option layer binds
  // it to an output stream and configures it.
  FilterInOutPtr PendingOutput;
};

struct TFilterGraphRec {
  int Index = 0;            // position in the task's graph list
  std::string Description;  // complex graphs only; empty for a simple graph
  FilterGraphPtr Graph;     // replaced at every (re)configuration
  int Reconfiguration = 0;  // 1 once the first configuration completed
  std::vector<std::unique_ptr<TInputFilterRec>> Inputs;
  std::vector<std::unique_ptr<TOutputFilterRec>> Outputs;

  bool IsSimple() const { return Description.empty(); }
  int InputCount() const { return int(Inputs.size()); }
  int OutputCount() const { return int(Outputs.size()); }
};

// Appends a new one-input, one-output graph for the stream pair to the task's
// graph list and links both stream records to it.
TFilterGraphRec& CreateSimpleGraph(TCustomFFmpegOpt& task, TInputStreamRec& ist,
                                   TOutputStreamRec& ost);

// Builds (or rebuilds) the library graph from its description. Returns 0 or a
// negative library error code. Fatal conditions raise FFmpegException.
int ConfigureGraph(TCustomFFmpegOpt& task, TFilterGraphRec& fg);

// Links one unconnected output of a complex graph to the sink of its stream
// (used when the option layer binds a complex output to a new stream).
int ConfigureOutputFilter(TCustomFFmpegOpt& task, TFilterGraphRec& fg, TOutputFilterRec& ofilter,
                          AVFilterInOut* out);

// Creates the graph records of the task's complex graph descriptions that
// have none yet and configures them for the first time (inputs bound, outputs
// pending). Returns 0 or a negative library error code.
int ConfigureComplexGraphs(TCustomFFmpegOpt& task);

bool IsStreamInGraph(const TFilterGraphRec& fg, const TInputStreamRec& ist);

// "instance" or "instance:pad" when the filter has several pads on that side.
std::string DescribeFilterPad(AVFilterContext* ctx, int pad, bool input);

}  // namespace qnb
