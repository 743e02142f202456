#include "engine/SourceFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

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

using TFolderId = std::pair<dev_t, ino_t>;

bool FolderIdOf(const std::string& path, TFolderId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// One pass over the tree: folders still to list, depth first.
class TFolderWalk {
 public:
  TFolderWalk(const fs::path& root, const std::function<bool(const std::string&)>& accepted,
              const std::vector<std::string>& leftOut)
      : root_(root), accepted_(accepted) {
    for (const std::string& folder : leftOut)
      if (TFolderId id; FolderIdOf(folder, id)) leftOut_.insert(id);
  }

  TFolderScan Run() {
    pending_.push_back(root_);
    while (!pending_.empty()) {
      const fs::path folder = std::move(pending_.back());
      pending_.pop_back();
      List(folder);
    }
    return std::move(scan_);
  }

 private:
  void List(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) Take(*it);
    if (!ec) return;
    if (folder == root_)
      scan_.Error = ec.message();
    else
      scan_.Unreadable.push_back({folder.string(), ec.message()});
  }

  void Take(const fs::directory_entry& entry) {
    if (Hidden(entry.path())) return;
    std::error_code ec;
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (TFolderId id;
          leftOut_.empty() || !FolderIdOf(entry.path().string(), id) || leftOut_.count(id) == 0)
        pending_.push_back(entry.path());
      return;
    }
    if (entry.is_regular_file(ec) && accepted_(entry.path().string()))
      scan_.Sources.push_back({entry.path().string(), SubFolderOf(entry.path(), root_)});
  }

  const fs::path root_;
  const std::function<bool(const std::string&)>& accepted_;
  std::set<TFolderId> leftOut_;
  std::vector<fs::path> pending_;
  TFolderScan scan_;
};

}  // namespace

std::string AbsoluteSourcePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

TFolderScan FindSourcesUnder(const std::string& folder,
                             const std::function<bool(const std::string&)>& accepted,
                             const std::vector<std::string>& leftOut) {
  TFolderScan scan = TFolderWalk(AbsoluteSourcePath(folder), accepted, leftOut).Run();
  std::sort(scan.Sources.begin(), scan.Sources.end(),
            [](const TFoundSource& a, const TFoundSource& b) { return a.Path < b.Path; });
  std::sort(scan.Unreadable.begin(), scan.Unreadable.end(),
            [](const TUnreadableFolder& a, const TUnreadableFolder& b) { return a.Path < b.Path; });
  return scan;
}

std::string MirroredDestFolder(const std::string& destFolder, const std::string& subFolder) {
  if (destFolder.empty() || subFolder.empty()) return destFolder;
  return path::AddTrailingSeparator(destFolder) + subFolder;
}

}  // namespace qnb
