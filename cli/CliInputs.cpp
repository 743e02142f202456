#include "cli/CliInputs.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace qnb::cli {

namespace fs = std::filesystem;

namespace {

std::string Absolute(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

// Hidden files and folders are passed over: they are not the user's media,
// and the program's own hidden temporaries (left by a killed run) are among them.
bool Hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

// Accepted regular files under the folder, sorted by path.
std::vector<std::string> WalkFolder(const fs::path& folder,
                                    const std::function<bool(const std::string&)>& accepted,
                                    std::string& error) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (Hidden(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    if (it->is_regular_file(typeError) && accepted(it->path().string())) {
      found.push_back(Absolute(it->path()));
    }
  }
  if (ec) error = ec.message();
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

TInputList ExpandInputs(const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& accepted) {
  TInputList list;
  std::set<std::string> seen;
  auto add = [&](const std::string& name, const std::string& path) {
    if (seen.insert(path).second) {
      list.Files.push_back(path);
    } else {
      list.Skipped.push_back({name, "given more than once"});
    }
  };
  for (const std::string& arg : args) {
    std::error_code ec;
    const fs::file_status status = fs::status(arg, ec);
    if (ec || !fs::exists(status)) {
      list.Skipped.push_back({arg, "no such file or folder"});
    } else if (fs::is_directory(status)) {
      std::string error;
      const std::vector<std::string> found = WalkFolder(arg, accepted, error);
      if (!error.empty()) list.Skipped.push_back({arg, "cannot read the folder: " + error});
      for (const std::string& path : found) add(path, path);
    } else if (!fs::is_regular_file(status)) {
      list.Skipped.push_back({arg, "not a regular file"});
    } else if (!accepted(arg)) {
      list.Skipped.push_back({arg, "not an accepted file type"});
    } else {
      add(arg, Absolute(arg));
    }
  }
  return list;
}

}  // namespace qnb::cli
