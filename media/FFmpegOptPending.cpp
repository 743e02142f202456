// Members whose work needs the task's input and output records. Until the
// file-opening units define them, they fail with a clear text. The unit that
// defines them removes its functions from this file.
#include "FFmpegOpt.h"
#include "FFmpegOptInternal.h"

namespace qnb {

namespace {

int NotAvailable(TCustomFFmpegOpt& task, const std::string& what) {
  const std::string text = what + " is not available in this build";
  PendingDetail() = text;
  optdetail::Log(&task, llError, text);
  task.LastErrorText = text;
  return AVERROR(ENOSYS);
}

}  // namespace

int TCustomFFmpegOpt::OpenInputFile(TFileOptions&, const std::string&, const std::string&, const std::string&) {
  return NotAvailable(*this, "Opening input files");
}

int TCustomFFmpegOpt::OpenOutputFile(TFileOptions&, const std::string&, bool, const std::string&,
                                     const std::string&) {
  return NotAvailable(*this, "Creating output files");
}

int TCustomFFmpegOpt::OptMap(TFileOptions*, const std::string&, const std::string&) {
  return NotAvailable(*this, "Stream mapping");
}

int TCustomFFmpegOpt::OptMapChannel(TFileOptions*, const std::string&, const std::string&) {
  return NotAvailable(*this, "Channel mapping");
}

TTargetNorm TCustomFFmpegOpt::GuessInputNorm() {
  // Without input records no stream can decide the norm.
  return tnUnknown;
}

}  // namespace qnb
