// Fuzz target of the option layer: any bytes as an option string (and a
// preset text after the first NUL) must end in success or a clear error,
// never in a crash, a hang or a leak.
#include <dlfcn.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "media/base/FFLog.h"
#include "media/loader/FFApi.h"
#include "media/loader/FFLoad.h"
#include "media/options/FFmpegOpt.h"

namespace {

class FuzzTask : public qnb::TCustomFFmpegOpt {
 protected:
  int AddFrameHook(qnb::TFileOptions*, const std::string&, const std::string&) override {
    return 0;
  }
  int SetVideoHookBitsPixel(qnb::TFileOptions*, const std::string&, const std::string&) override {
    return 0;
  }
};

// Process-wide settings some options change; put back after every input.
void ResetProcessState() {
  ff::av_max_alloc(INT_MAX);
  ff::av_force_cpu_flags(-1);
  qnb::GetLogger().SetLogLevel(qnb::llQuiet);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) {
    std::fprintf(stderr, "media libraries: %s\n", qnb::FFLoader().LastLoadError().c_str());
    std::abort();
  }
  // Keep the libraries mapped at exit, so that the leak check still sees
  // their own static allocations as reachable.
  for (int i = 0; i < qnb::LibraryCount; ++i) {
    const auto lib = qnb::TLibraryIndex(i);
    if (qnb::FFLoader().IsLoaded(lib))
      dlopen(qnb::FFLoader().LibraryFileName(lib).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  ResetProcessState();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto nul = all.find('\0');
  const std::string options = all.substr(0, nul);
  const std::string preset = nul == std::string::npos ? std::string() : all.substr(nul + 1);

  (void)qnb::TCustomFFmpegOpt::SplitOptionString(options);
  FuzzTask task;
  task.StrictOptions = (mode & 1) != 0;
  qnb::TFileOptions o;
  task.InitFileOptions(o);
  try {
    const bool input = (mode & 2) != 0;
    const int ret = task.ParseOptions(o, options, input ? qnb::ofInput : qnb::ofOutput, "fuzz.out",
                                      input ? "input file" : "output file", preset);
    if (ret < 0 && task.LastErrorText.empty()) std::abort();  // a failure must say why
  } catch (const std::exception&) {
    // Value errors and fatal conditions are reported by the caller.
  }
  task.FreeFileOptions(o);
  ResetProcessState();
  return 0;
}
