// Splitting of "/"-separated paths as the naming rule needs it, on UTF-8
// std::string. The one implementation of these rules: the QString forms of
// CommLib (NameWithoutExt, RemoveExt, WithTrailingSlash) call them.
// Pure; any thread.
#pragma once

#include <string>

namespace qnb::path {

// Up to and including the last "/"; empty when there is none.
std::string FolderPart(const std::string& path);
// After the last "/".
std::string FileNamePart(const std::string& path);
// The file name without its last extension ("archive.tar.gz" -> "archive.tar").
std::string NameWithoutExt(const std::string& path);
// From the file name's last "." on, dot included; empty when it has none.
std::string Extension(const std::string& path);
// The path without the last extension of its file name; a trailing "." stays.
std::string RemoveExt(const std::string& path);
// Appends "/" unless the text is empty or already ends in one.
std::string AddTrailingSeparator(const std::string& folder);

}  // namespace qnb::path
