#include "cli/CliInputs.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "engine/SourceFolders.h"

namespace qnb::cli {

namespace fs = std::filesystem;

TInputList ExpandInputs(const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& accepted,
                        const std::vector<std::string>& leftOut) {
  TInputList list;
  std::set<std::string> seen;
  auto add = [&](const std::string& name, const std::string& path, const std::string& sub) {
    if (seen.insert(path).second) {
      list.Files.push_back(path);
      list.SubFolders.push_back(sub);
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
      const TFolderScan scan = FindSourcesUnder(arg, accepted, leftOut);
      if (!scan.Error.empty())
        list.Skipped.push_back({arg, "cannot read the folder: " + scan.Error});
      for (const TUnreadableFolder& folder : scan.Unreadable)
        list.Skipped.push_back({folder.Path, "cannot read the folder: " + folder.Reason});
      for (const TFoundSource& found : scan.Sources) add(found.Path, found.Path, found.SubFolder);
    } else if (!fs::is_regular_file(status)) {
      list.Skipped.push_back({arg, "not a regular file"});
    } else if (!accepted(arg)) {
      list.Skipped.push_back({arg, "not an accepted file type"});
    } else {
      add(arg, AbsoluteSourcePath(arg), {});
    }
  }
  return list;
}

}  // namespace qnb::cli
