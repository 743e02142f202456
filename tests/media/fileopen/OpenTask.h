// A task of the option layer for the file-opening tests: opens inputs and
// creates outputs between InitFileOptions and FreeFileOptions, as the encoder does.
#pragma once

#include <filesystem>
#include <string>

#include "media/core/FFmpegRecords.h"
#include "media/loader/FFLoad.h"
#include "media/options/FFmpegOpt.h"

namespace qnbtest {

class OpenTask : public qnb::TCustomFFmpegOpt {
 public:
  int OpenInput(const std::filesystem::path& file, const std::string& options = "") {
    qnb::TFileOptions o;
    InitFileOptions(o);
    struct Free {
      OpenTask& t;
      qnb::TFileOptions& o;
      ~Free() { t.FreeFileOptions(o); }
    } free{*this, o};
    return OpenInputFile(o, options, file.string(), "");
  }

  int OpenOutput(const std::filesystem::path& file, const std::string& options, bool join = false) {
    qnb::TFileOptions o;
    InitFileOptions(o);
    struct Free {
      OpenTask& t;
      qnb::TFileOptions& o;
      ~Free() { t.FreeFileOptions(o); }
    } free{*this, o};
    return OpenOutputFile(o, options, join, file.string(), "");
  }

  AVFormatContext* Out(int i = 0) { return OutputFiles.at(i)->Context.get(); }
  qnb::TOutputStreamRec& Ost(int i = 0) { return *OutputStreams.at(i); }

 protected:
  int AddFrameHook(qnb::TFileOptions*, const std::string&, const std::string&) override {
    return AVERROR(ENOSYS);
  }
  int SetVideoHookBitsPixel(qnb::TFileOptions*, const std::string&, const std::string&) override {
    return AVERROR(ENOSYS);
  }
};

}  // namespace qnbtest
