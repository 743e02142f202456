// File names between the program and the media libraries.
//
// The libraries take UTF-8 byte strings and open UTF-8 names on every
// protocol, so a wide name becomes its UTF-8 text and a library name is
// decoded as UTF-8. No private file protocol is needed (nor can one be
// registered with these libraries). Any thread; no shared state.
#pragma once

#include <string>

namespace qnb {

// The name handed to the libraries for a wide name (its UTF-8 text; code
// points that are not characters become U+FFFD).
std::string MakeFFmpegFileName(const std::wstring& name);
// A name already in UTF-8 goes to the libraries unchanged.
std::string MakeFFmpegFileName(const std::string& utf8Name);

// The wide name of a library name (UTF-8; bytes that are not UTF-8 become
// U+FFFD).
std::wstring FFmpegFileNameToWide(const std::string& name);

// Whether the name is one of an image sequence: the library's own guess when
// it exports one, else the extension (after the last ".", any case) is one of
// the image extensions.
bool IsImageFileName(const std::string& name);

}  // namespace qnb
