#include "engine/ResultFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/CommLib.h"
#include "common/PathNames.h"

namespace qnb {

namespace {

std::string RandomTag() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdef";
  std::string tag(8, '0');
  for (char& c : tag) c = digits[generator() % 16];
  return tag;
}

}  // namespace

TTempResult CreateTempResult(const std::string& resultPath) {
  const std::string folder = path::FolderPart(resultPath);
  const std::string stem = "." + path::NameWithoutExt(resultPath) + ".qnbtmp";
  const std::string ext = path::Extension(resultPath);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + stem + RandomTag() + ext;
    // O_EXCL reserves the name: no other file is ever truncated here.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return {std::move(candidate), {}};
    }
    error = errno;
    if (error != EEXIST) break;
  }
  const std::string where = folder.empty() ? std::string("the current folder") : folder;
  return {{}, "Cannot create the result file in " + where + ": " + std::strerror(error)};
}

std::string CommitTempResult(const std::string& tempPath, const std::string& resultPath) {
  std::error_code ec;
  if (!std::filesystem::exists(tempPath, ec)) return "No result file was written.";
  std::filesystem::rename(tempPath, resultPath, ec);
  if (!ec) return {};
  DiscardFile(tempPath);
  return "Cannot write the result file " + resultPath + ": " + ec.message();
}

void DiscardFile(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

std::int64_t FileSizeOf(const std::string& path) {
  return FileSizeOfName(QString::fromStdString(path));
}

}  // namespace qnb
