// Turns the FILE arguments of quenbrel-cli into source paths: files as
// given, folders walked recursively for accepted files. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qnb::cli {

struct TSkippedInput {
  std::string Name;
  std::string Reason;
};

struct TInputList {
  std::vector<std::string> Files;  // absolute paths, in argument order; a folder's sorted by path
  // For each of Files, the folder that holds it below the folder argument
  // that found it ("Album/", TFileItem::SubFolder); empty for a file named
  // directly or found at a folder's top.
  std::vector<std::string> SubFolders;
  std::vector<TSkippedInput> Skipped;
};

// `accepted` tells whether a file name has an extension the engine takes.
// Missing names, refused files named directly and repeated names are listed
// as skipped with the reason; refused files inside folders are passed over,
// and so are hidden ones (names beginning with "."), folders included, and
// the folders of leftOut (the destination) below a folder argument. A
// sub-folder that cannot be read is listed as skipped with the reason.
TInputList ExpandInputs(const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& accepted,
                        const std::vector<std::string>& leftOut = {});

}  // namespace qnb::cli
