#include "common/PathNames.h"

namespace qnb::path {

std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameWithoutExt(const std::string& path) {
  const std::string name = FileNamePart(path);
  return name.substr(0, name.rfind('.'));
}

std::string Extension(const std::string& path) {
  const std::string name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string RemoveExt(const std::string& path) {
  // A dot that ends the path is no extension; the search stops at the folder.
  if (path.size() < 2) return path;
  const auto mark = path.find_last_of("./", path.size() - 2);
  if (mark == std::string::npos || path[mark] == '/') return path;
  return path.substr(0, mark);
}

std::string AddTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

}  // namespace qnb::path
