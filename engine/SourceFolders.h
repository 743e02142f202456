// Finding the sources in a folder the user adds (the window's Add Folder and
// dropped folders, the command-line program's folder arguments), and where
// their results go when a destination folder is set. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qnb {

// The path made absolute against the working folder and normalised, as
// sources are listed; as given when the working folder cannot be read.
std::string AbsoluteSourcePath(const std::string& path);

// One source found in a folder tree.
struct TFoundSource {
  std::string Path;  // absolute, normalised
  // The folder that holds it, relative to the folder searched, ending in "/"
  // ("Album/Disc 1/"); empty for a file at the folder's top.
  std::string SubFolder;
};

// A folder below the one searched whose files could not be listed.
struct TUnreadableFolder {
  std::string Path;    // absolute, normalised
  std::string Reason;  // the system's words ("Permission denied")
};

struct TFolderScan {
  std::vector<TFoundSource> Sources;          // sorted by path
  std::string Error;                          // why the folder itself could not be read
  std::vector<TUnreadableFolder> Unreadable;  // sorted by path
};

// Regular files under the folder, searched recursively, for which `accepted`
// holds. Hidden files and folders (names beginning with ".") are passed over:
// they are not the user's media, and the program's own hidden temporaries
// (left by a killed run) are among them. So are the folders of `leftOut`
// below the searched one (the destination of the results, which would
// otherwise become sources of the next run), matched by the folder they
// lead to. Links to folders are not followed.
TFolderScan FindSourcesUnder(const std::string& folder,
                             const std::function<bool(const std::string&)>& accepted,
                             const std::vector<std::string>& leftOut = {});

// The destination folder of a source found in a sub-folder: the same
// sub-folder under the destination, so that equal names in different
// folders never meet. The destination itself without one (or without a
// destination: the result stays beside its source).
std::string MirroredDestFolder(const std::string& destFolder, const std::string& subFolder);

}  // namespace qnb
