#include "engine/PathIdentity.h"

#include <sys/stat.h>

#include <filesystem>

namespace qnb {

std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return "inode:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return "path:" + (ec ? std::filesystem::path(path).lexically_normal() : canonical).string();
}

bool SameFile(const std::string& a, const std::string& b) {
  return FileIdentity(a) == FileIdentity(b);
}

}  // namespace qnb
