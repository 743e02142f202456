// Letter case of ASCII text: option names, format and codec names, file
// extensions and profile keys are ASCII, and their comparison must not
// depend on the user's locale (bytes outside A-Z and a-z stay as they are).
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qnb {

std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);

// Whether both texts are equal when ASCII letter case is ignored.
bool SameAsciiIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qnb
