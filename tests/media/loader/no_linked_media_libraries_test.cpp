// No executable of the project may link a media library: they are loaded at
// run time only.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixtures.h"

using namespace qnbtest;

namespace {

bool IsElfExecutable(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec) || p.extension() == ".so" || p.extension() == ".a") return false;
  if ((fs::status(p, ec).permissions() & fs::perms::owner_exec) == fs::perms::none) return false;
  char magic[4] = {};
  std::ifstream(p, std::ios::binary).read(magic, 4);
  return magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

TEST(NoLinkedMediaLibraries, LddOfEveryBuiltExecutable) {
  if (!HaveProgram("ldd")) GTEST_SKIP() << "no ldd";
  TempDir dir;
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QNB_BINARY_DIR)) {
    const fs::path& p = entry.path();
    if (p.string().find("/CMakeFiles/") != std::string::npos || !IsElfExecutable(p)) continue;
    const fs::path out = dir / "ldd.txt";
    ASSERT_EQ(RunCommand("ldd '" + p.string() + "' > '" + out.string() + "' 2>&1"), 0) << p;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      for (const char* lib : {"libavcodec", "libavformat", "libavfilter", "libavutil",
                              "libavdevice", "libswresample", "libswscale", "libpostproc"})
        EXPECT_EQ(line.find(lib), std::string::npos) << p << ": " << line;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}
