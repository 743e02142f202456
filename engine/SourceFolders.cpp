#include "engine/SourceFolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/PathNames.h"

namespace qnb {

namespace fs = std::filesystem;

namespace {

bool Hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

// "a/b/" for the file "<root>/a/b/x.mp3"; empty at the top.
std::string SubFolderOf(const fs::path& file, const fs::path& root) {
  const fs::path relative = file.parent_path().lexically_relative(root);
  if (relative.empty() || relative == ".") return {};
  return relative.generic_string() + "/";
}

}  // namespace

std::string AbsoluteSourcePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

TFolderScan FindSourcesUnder(const std::string& folder,
                             const std::function<bool(const std::string&)>& accepted) {
  TFolderScan scan;
  const fs::path root = AbsoluteSourcePath(folder);
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (Hidden(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    if (it->is_regular_file(typeError) && accepted(it->path().string()))
      scan.Sources.push_back(
          {AbsoluteSourcePath(it->path().string()), SubFolderOf(it->path(), root)});
  }
  if (ec) scan.Error = ec.message();
  std::sort(scan.Sources.begin(), scan.Sources.end(),
            [](const TFoundSource& a, const TFoundSource& b) { return a.Path < b.Path; });
  return scan;
}

std::string MirroredDestFolder(const std::string& destFolder, const std::string& subFolder) {
  if (destFolder.empty() || subFolder.empty()) return destFolder;
  return path::AddTrailingSeparator(destFolder) + subFolder;
}

}  // namespace qnb
