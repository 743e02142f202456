#include "engine/ResultFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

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

constexpr const char* kTempMark = ".qnbtmp";
constexpr std::size_t kTagBytes = 8;

// The text cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Mode, owner and group of the file at the path; false when there is none.
bool RegularFileStat(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::size_t MaxNameBytes(const std::string& folder) {
  const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? std::size_t(max) : 255;
}

namespace {

std::string CannotCreateText(const std::string& folder, int error) {
  const std::string where = folder.empty() ? std::string("the current folder") : folder;
  return "Cannot create the result file in " + where + ": " + std::strerror(error);
}

}  // namespace

std::string ResultFolderError(const std::string& resultPath) {
  const std::string folder = path::FolderPart(resultPath);
  if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return {};
  return CannotCreateText(folder, errno);
}

TTempResult CreateTempResult(const std::string& resultPath) {
  const std::string folder = path::FolderPart(resultPath);
  const std::string ext = path::Extension(resultPath);
  const std::size_t fixed = 1 + std::strlen(kTempMark) + kTagBytes + ext.size();
  const std::size_t limit = MaxNameBytes(folder);
  const std::string name =
      CutUtf8(path::NameWithoutExt(resultPath), limit > fixed ? limit - fixed : 0);
  const std::string stem = "." + name + kTempMark;
  struct stat replaced {};
  const bool replacing = RegularFileStat(resultPath, replaced);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + stem + RandomTag() + ext;
    // O_EXCL reserves the name: no other file is ever truncated here.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (replacing) (void)::fchmod(fd, (replaced.st_mode & 07777) | S_IWUSR);
      ::close(fd);
      return {std::move(candidate), {}};
    }
    error = errno;
    if (error != EEXIST) break;
  }
  return {{}, CannotCreateText(folder, error)};
}

std::string CommitTempResult(const std::string& tempPath, const std::string& resultPath) {
  std::error_code ec;
  if (!std::filesystem::exists(tempPath, ec)) return "No result file was written.";
  if (struct stat replaced{}; RegularFileStat(resultPath, replaced)) {
    // Owner and group first: changing them may clear the set-id bits of the mode.
    if (::chown(tempPath.c_str(), replaced.st_uid, replaced.st_gid) != 0)
      (void)::chown(tempPath.c_str(), uid_t(-1), replaced.st_gid);
    (void)::chmod(tempPath.c_str(), replaced.st_mode & 07777);
  }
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

bool ResultIsCurrent(const std::string& resultPath, const std::string& sourcePath,
                     const std::string& fingerprint, const std::string& recorded) {
  struct stat result {};
  struct stat source {};
  if (!RegularFileStat(resultPath, result) || ::stat(sourcePath.c_str(), &source) != 0)
    return false;
  if (result.st_size == 0) return false;
  if (!recorded.empty() && recorded != fingerprint) return false;
  // A result that replaced its source is its own source: only its record tells.
  if (result.st_dev == source.st_dev && result.st_ino == source.st_ino) return !recorded.empty();
  const auto& r = result.st_mtim;
  const auto& s = source.st_mtim;
  return r.tv_sec > s.tv_sec || (r.tv_sec == s.tv_sec && r.tv_nsec > s.tv_nsec);
}

std::string FutureFolderError(const std::string& folder) {
  std::string at = folder;
  std::error_code ec;
  while (!at.empty() && !std::filesystem::exists(at, ec)) {
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const std::string above = path::FolderPart(at);
    if (above == at) break;
    at = above;
  }
  return ResultFolderError(path::AddTrailingSeparator(at.empty() ? std::string(".") : at) + "x");
}

std::string MakeFolders(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  if (!ec) return {};
  return "Cannot create the folder " + folder + ": " + ec.message();
}

std::int64_t FileSizeOf(const std::string& path) {
  if (path.empty()) return 0;
  // By the bytes of the name: a name that is no valid UTF-8 must not be re-encoded.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  return known && S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : 0;
}

}  // namespace qnb
