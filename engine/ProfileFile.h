// Compression profiles: one TComprParams as a small ".acp" text file of
// "Key=value" lines. Pure functions and plain file access; any thread.
#pragma once

#include <optional>
#include <string>

#include "engine/ComprParams.h"

namespace qnb {

// Outcome of reading a profile. When Ok is false, Params is an empty record
// and Error says why (missing, unreadable or oversized file, or a damaged value).
struct TProfileRead {
  bool Ok = false;
  bool Missing = false;  // the file does not exist (skipped silently by the window)
  TComprParams Params;
  std::string Error;
  // The pattern of result names from tags ("NamePattern="); unset in a
  // profile without one, which keeps the naming as it is.
  std::optional<std::string> NamePattern;
};

// The eleven lines of a profile, each ending in CR LF. NamingCounter is not
// stored; a negative sampling rate is written as 0.
// A name pattern adds its own line at the end.
std::string ProfileText(const TComprParams& params,
                        const std::optional<std::string>& namePattern = std::nullopt);

// Reads the settings from a profile's text. A missing key, or one with an
// empty value, takes its default (FileFormat 1, all others 0); keys match
// regardless of letter case, the first matching line counts, and lines
// without "=" are ignored. A value that is not a whole number, or that the
// command line would refuse (outside its field's range, a cut that ends
// before it begins), makes the profile damaged, and so does a text without
// a single key.
TProfileRead ParseProfileText(const std::string& text);

// Reads and parses the profile file.
TProfileRead ReadProfile(const std::string& path);

// Writes the profile, replacing the file. Returns an empty text on success,
// else the reason; a failed write leaves no partial file behind. Something
// at the path that is no regular file (a device, a folder) is refused.
std::string WriteProfile(const std::string& path, const TComprParams& params,
                         const std::optional<std::string>& namePattern = std::nullopt);

}  // namespace qnb
