// Helpers shared by the option-layer units only (not part of its interface).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/StrFormat.h"
#include "media/base/FFLog.h"

namespace qnb::optdetail {

// A line through the libraries' log function (ends with a line feed there).
void LibLog(int libraryLevel, const std::string& text);

// A component log line of the option layer.
void Log(const void* sender, TLogLevel level, const std::string& text);

// Whole-text number readers in the C locale (blanks around the number are
// allowed); nothing when the text is no number of that kind or out of range.
std::optional<std::int32_t> ReadInt32(const std::string& text);
std::optional<std::int64_t> ReadInt64(const std::string& text);
std::optional<double> ReadDouble(const std::string& text);  // finite values only
std::optional<float> ReadFloat(const std::string& text);

// Reads a leading integer with an optional base prefix ("0x", "0"), like the
// C library; end receives the index after it (0 when there is no number).
std::optional<long long> ReadLeadingInt(const std::string& text, std::size_t& end);

bool StartsWith(const std::string& text, const std::string& prefix);
std::string Trim(const std::string& text);

}  // namespace qnb::optdetail
