// printf-style formatting into a std::string. Any thread.
#pragma once

#include <cstdarg>
#include <string>

namespace qnb {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace qnb
