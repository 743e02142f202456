// The files the program takes as sources, by extension in any letter case:
// the one list behind the engine's check, the open dialog's patterns, the
// desktop file's types, the help page and the shell completions (tests hold
// the last three to it).
#pragma once

#include <span>
#include <string>

namespace qnb {

struct TSourceType {
  const char* Extension;  // upper case, without the dot
  bool Video;
  // The MIME types the desktop file offers the program for, ';'-separated;
  // empty where the type has none of its own.
  const char* MimeTypes;
};

// Audio types first, then video, in the order the open dialog shows them.
std::span<const TSourceType> SourceTypes();
bool IsAcceptedSource(const std::string& path);

}  // namespace qnb
