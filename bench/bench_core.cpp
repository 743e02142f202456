// Converts one file with the transcoding core on this thread:
//   qnb_bench_core INPUT OUTPUT "OUTPUT OPTIONS"
// Exit status 0 when the run succeeded; the error text goes to stderr.
// Prints the CPU seconds (user + system) spent loading the libraries and
// spent on the conversion itself, which the program pays per file (it loads
// the libraries once).
#include <sys/resource.h>

#include <cstdio>
#include <exception>

#include "media/base/FFLog.h"
#include "media/core/FFmpeg.h"
#include "media/loader/FFLoad.h"

namespace {
class TBenchTask : public qnb::TCustomFFmpeg {};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qnb_bench_core INPUT OUTPUT \"OUTPUT OPTIONS\"\n");
    return 2;
  }
  if (!qnb::FFLoader().LoadSet(qnb::EncoderLibraries)) {
    std::fprintf(stderr, "%s\n", qnb::FFLoader().LastLoadError().c_str());
    return 1;
  }
  qnb::GetLogger().SetLogLevel(qnb::llError);
  const double loaded = CpuSeconds();
  try {
    TBenchTask task;
    qnb::TFileOptions in, out;
    task.InitFileOptions(in);
    int ret = task.OpenInputFile(in, "", argv[1], "");
    task.FreeFileOptions(in);
    if (ret >= 0) {
      task.InitFileOptions(out);
      ret = task.OpenOutputFile(out, argv[3], false, argv[2], "");
      task.FreeFileOptions(out);
    }
    if (ret < 0 || !task.InitializeTranscode()) {
      std::fprintf(stderr, "%s\n", task.LastErrorText.c_str());
      return 1;
    }
    task.Transcode();
    std::printf("loading-cpu %.3f\nconversion-cpu %.3f\n", loaded, CpuSeconds() - loaded);
    return task.TranscodeSucceeded ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
