// Whether two paths name one file: compared by what they lead to, not by
// their text, so that symbolic links, "..", "." and hard links are seen
// through. Reads the file system; any thread.
#pragma once

#include <string>

namespace qnb {

// A key equal for every path of one file: the device and inode of an
// existing file, else its canonical path (symbolic links of the folders
// that exist resolved, the rest normalised).
std::string FileIdentity(const std::string& path);

// True when both paths lead to the same file (or, for files that do not
// exist yet, would be created as the same file).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qnb
