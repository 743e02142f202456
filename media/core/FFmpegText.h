// Texts of the core's messages: timestamps and the pointer to the error log.
#pragma once

#include <cstdint>
#include <string>

#include "media/loader/FFHeaders.h"
#include "common/StrFormat.h"

namespace qnb {

// Timestamp texts of the timestamp debugging lines: the integer or "NOPTS",
// and "%.6g" seconds in the time base or "NOPTS".
std::string TsText(std::int64_t ts);
std::string TsTimeText(std::int64_t ts, AVRational tb);

// "Please check error log message(...)..." appended to failure texts.
extern const char* const SeeLogText;

}  // namespace qnb
