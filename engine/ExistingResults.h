// Names for a result whose path already holds a file the run must keep:
// the same name with a number before the extension, "song (2).mp3". Any thread.
#pragma once

#include <set>
#include <string>

namespace qnb {

// "<folder>/<stem> (<number>)<ext>" for "<folder>/<stem><ext>".
std::string NumberedPath(const std::string& path, int number);
// The path without a number that NumberedPath added; the path itself when it has none.
std::string UnnumberedPath(const std::string& path);
// The first numbered path (from 2) that neither exists nor is claimed.
std::string FreeNumberedPath(const std::string& path, const std::set<std::string>& claimed);
// Whether anything (a file, a folder, a dangling link) stands at the path.
bool PathTaken(const std::string& path);

}  // namespace qnb
