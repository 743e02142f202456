// File names and messages on their way out of quenbrel-cli. Names are the
// bytes the file system gave: they may hold control characters (which a
// terminal would obey) and bytes that are no UTF-8. Pure; any thread.
#pragma once

#include <string>

namespace qnb::cli {

// The text with control characters, C1 controls, backslashes and bytes that
// are no valid UTF-8 escaped the way `ls -b` shows them: \n, \r, \t, \a,
// \b, \f, \v, \\ and \ooo (three octal digits per byte); everything else as
// it is.
std::string TerminalSafe(const std::string& text);

// A JSON string literal (quotes included) holding the bytes: valid UTF-8 as
// it is, control characters escaped, and every byte that is no valid UTF-8
// as the lone surrogate \udcXX (XX the byte), the convention by which file
// names that are not UTF-8 travel through text and can be turned back into
// their bytes.
std::string JsonString(const std::string& bytes);

}  // namespace qnb::cli
