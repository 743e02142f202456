// A task of the option layer for tests: libraries loaded, one file record
// initialised; frame hooks are recorded instead of loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/base/FFLog.h"
#include "media/loader/FFLoad.h"
#include "media/options/FFmpegOpt.h"

namespace qnbtest {

class OptTestTask : public qnb::TCustomFFmpegOpt {
 public:
  std::vector<std::string> Hooks;
  std::string HookBits;

 protected:
  int AddFrameHook(qnb::TFileOptions*, const std::string&, const std::string& arg) override {
    Hooks.push_back(arg);
    return 0;
  }
  int SetVideoHookBitsPixel(qnb::TFileOptions*, const std::string&,
                            const std::string& arg) override {
    HookBits = arg;
    return 0;
  }
};

class OptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) << qnb::FFLoader().LastLoadError();
    savedLevel_ = qnb::GetLogger().LogLevel();
    task.InitFileOptions(o);
  }
  void TearDown() override {
    task.FreeFileOptions(o);
    qnb::GetLogger().SetLogLevel(savedLevel_);
  }
  int Parse(const std::string& text, qnb::TOptionFlags direction = qnb::ofOutput,
            const std::string& preset = std::string()) {
    return task.ParseOptions(o, text, direction, "file.mp3",
                             direction == qnb::ofInput ? "input file" : "output file", preset);
  }
  const char* CodecOpt(const char* key) const { return o.Group->CodecOpts.Get(key); }

  OptTestTask task;
  qnb::TFileOptions o;

 private:
  qnb::TLogLevel savedLevel_ = qnb::llInfo;
};

}  // namespace qnbtest
