#include "engine/PathNames.h"

#include "common/CommLib.h"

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
  return qnb::NameWithoutExt(QString::fromStdString(path)).toStdString();
}

std::string Extension(const std::string& path) {
  const std::string name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string RemoveExt(const std::string& path) {
  return qnb::RemoveExt(QString::fromStdString(path)).toStdString();
}

std::string AddTrailingSeparator(const std::string& folder) {
  return qnb::AddTrailingBackslash(QString::fromStdString(folder)).toStdString();
}

}  // namespace qnb::path
