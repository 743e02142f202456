// printf-style formatting into a std::string, for the core's messages.
#pragma once

#include <cstdint>
#include <string>

#include "FFHeaders.h"

namespace qnb {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Timestamp texts of the timestamp debugging lines: the integer or "NOPTS",
// and "%.6g" seconds in the time base or "NOPTS".
std::string TsText(std::int64_t ts);
std::string TsTimeText(std::int64_t ts, AVRational tb);

// "Please check error log message(...)..." appended to failure texts.
extern const char* const SeeLogText;

}  // namespace qnb
