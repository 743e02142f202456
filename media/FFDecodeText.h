// printf-style formatting into a std::string, for the decoder's messages and
// information text. Any thread.
#pragma once

#include <string>

namespace qnb {

std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qnb
