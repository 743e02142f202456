#include "common/AsciiText.h"

namespace qnb {

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

std::string AsciiLower(std::string text) {
  for (char& c : text) c = LowerChar(c);
  return text;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

}  // namespace qnb
