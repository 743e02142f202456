#include "PathNames.h"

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
  std::string name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Extension(const std::string& path) {
  const std::string name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string RemoveExt(const std::string& path) {
  // The search starts at the second-to-last character, so "name." keeps its dot.
  for (std::size_t i = path.size() >= 2 ? path.size() - 1 : 0; i-- > 0;) {
    if (path[i] == '/')
      break;
    if (path[i] == '.')
      return path.substr(0, i);
  }
  return path;
}

std::string AddTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/')
    return folder;
  return folder + '/';
}

}  // namespace qnb::path
