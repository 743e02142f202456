/*
 * Builds and takes apart numbered names of the form "stem (n).ext" for results whose path is
 * already in use. ExtensionStart finds where the extension begins. NumberedPath puts " (n)" there,
 * and UnnumberedPath removes it again. FreeNumberedPath counts up from 2 until a name neither
 * exists on disk, checked with lstat, nor is in the caller's claimed set.
 */
#include "engine/ExistingResults.h"

#include <sys/stat.h>

#include <cctype>

namespace qnb {

namespace {

// Where the extension starts in the name part; the end when it has none.
std::size_t ExtensionStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot in a folder name, as in "a.b/song", falls before nameStart, so the path counts as having
  // no extension.
  const std::size_t dot = path.rfind('.');
  // A leading dot names a hidden file, not an extension.
  return dot == std::string::npos || dot <= nameStart ? path.size() : dot;
}

}  // namespace

std::string NumberedPath(const std::string& path, int number) {
  const std::size_t ext = ExtensionStart(path);
  return path.substr(0, ext) + " (" + std::to_string(number) + ")" + path.substr(ext);
}

std::string UnnumberedPath(const std::string& path) {
  const std::size_t ext = ExtensionStart(path);
  // Example: for "a/song (12).mp3", the scan steps back over "12" to the "(" and checks the space
  // before it, giving "a/song.mp3". "song ().mp3" has no digits and stays unchanged.
  if (ext < 4 || path[ext - 1] != ')') return path;
  std::size_t open = ext - 2;
  while (open > 0 && std::isdigit(static_cast<unsigned char>(path[open]))) --open;
  if (open == ext - 2 || path[open] != '(' || open == 0 || path[open - 1] != ' ') return path;
  return path.substr(0, open - 1) + path.substr(ext);
}

std::string FreeNumberedPath(const std::string& path, const std::set<std::string>& claimed) {
  // The count has no upper bound, so it returns only once a free candidate turns up.
  for (int number = 2;; ++number) {
    std::string candidate = NumberedPath(path, number);
    if (!PathTaken(candidate) && claimed.count(candidate) == 0) return candidate;
  }
}

bool PathTaken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace qnb
