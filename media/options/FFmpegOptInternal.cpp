#include "media/options/FFmpegOptInternal.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "media/loader/FFApi.h"

namespace qnb::optdetail {

void LibLog(int libraryLevel, const std::string& text) {
  if (ff::av_log) ff::av_log(nullptr, libraryLevel, "%s\n", text.c_str());
}

void Log(const void* sender, TLogLevel level, const std::string& text) {
  GetLogger().Log(sender, level, text);
}

namespace {

// The text between leading and trailing blanks; from_chars wants no "+".
std::string_view NumberPart(const std::string& text) {
  std::string_view v(text);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.size() > 1 && v.front() == '+' && v[1] != '-' && v[1] != '+') v.remove_prefix(1);
  return v;
}

template <typename T>
std::optional<T> ReadWhole(const std::string& text) {
  const std::string_view v = NumberPart(text);
  if (v.empty()) return std::nullopt;
  T value{};
  const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> ReadInt32(const std::string& text) {
  return ReadWhole<std::int32_t>(text);
}

std::optional<std::int64_t> ReadInt64(const std::string& text) {
  return ReadWhole<std::int64_t>(text);
}

std::optional<double> ReadDouble(const std::string& text) {
  const std::string_view v = NumberPart(text);
  if (v.empty()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> ReadFloat(const std::string& text) {
  const std::optional<double> d = ReadDouble(text);
  if (!d || std::fabs(*d) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return float(*d);
}

std::optional<long long> ReadLeadingInt(const std::string& text, std::size_t& end) {
  const char* begin = text.c_str();
  char* stop = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &stop, 0);
  end = std::size_t(stop - begin);
  if (end == 0 || errno == ERANGE) return std::nullopt;
  return value;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace qnb::optdetail
