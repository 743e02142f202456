// quenbrel-cli's peak memory over a batch of many short files: what a run
// holds per file must stay the job record, not a task, a thread's pool or
// the holes its conversions leave. Measured by the system for the child.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "MediaFixtures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Peak resident memory of one quenbrel-cli run in KiB; -1 when it failed.
long PeakKiB(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QNB_BINARY_DIR "/app/quenbrel-cli"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// 2,000 files of 0.05 s in 200 sub-folders, one at a time: the peak stays
// within 8 MiB of one file's (it grew by about 7 KiB per file, 14 MiB here).
TEST(CliMemory, PeakDoesNotGrowWithTheNumberOfFiles) {
  qnbtest::TempDir dir;
  const fs::path wav = qnbtest::WavFile({22050, 1, 16, 0.05, 440});
  fs::create_directories(dir / "one");
  fs::copy_file(wav, dir / "one" / "t.wav");
  for (int folder = 0; folder < 200; ++folder) {
    const fs::path sub = dir / "many" / ("d" + std::to_string(folder));
    fs::create_directories(sub);
    for (int file = 0; file < 10; ++file)
      fs::copy_file(wav, sub / ("t" + std::to_string(file) + ".wav"));
  }
  const long one =
      PeakKiB({"-q", "-j", "1", "-o", (dir / "out1").string(), (dir / "one").string()});
  ASSERT_GT(one, 0);
  const long many =
      PeakKiB({"-q", "-j", "1", "-o", (dir / "out").string(), (dir / "many").string()});
  ASSERT_GT(many, 0);
  EXPECT_TRUE(fs::exists(dir / "out" / "d199" / "qnb_t9.mp3"));
  EXPECT_LE(many, one + 8 * 1024) << "1 file: " << one << " KiB, 2000 files: " << many << " KiB";
}

}  // namespace
