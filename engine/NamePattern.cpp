#include "engine/NamePattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/AsciiText.h"
#include "common/PathNames.h"

namespace qnb {

namespace {

constexpr std::size_t kMaxPartBytes = 255;

std::string TrimmedField(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Or(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// The leading whole number of "3/12" or " 07"; -1 without one.
long LeadingNumber(const std::string& text) {
  const std::string t = TrimmedField(text);
  std::size_t digits = 0;
  while (digits < t.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(t[digits])))
    ++digits;
  return digits == 0 ? -1 : std::stol(t.substr(0, digits));
}

std::string DiscText(const std::string& disc) {
  const long n = LeadingNumber(disc);
  return n >= 0 ? std::to_string(n) : Or(disc, "1");
}

// "2003" of "2003-05-01"; the text itself when it does not begin with a year.
std::string YearText(const std::string& year) {
  const std::string t = TrimmedField(year);
  if (t.size() >= 4 && std::all_of(t.begin(), t.begin() + 4, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return t.substr(0, 4);
  return Or(t, "Unknown Year");
}

std::string ExtensionText(const std::string& sourcePath) {
  const std::string ext = path::Extension(sourcePath);
  return ext.empty() ? ext : ext.substr(1);
}

using TFieldText = std::string (*)(const TSourceTags&, const std::string& sourcePath);

struct TField {
  const char* Name;
  TFieldText Text;  // missing tags replaced
};

constexpr TField kFields[] = {
    {"artist",
     [](const TSourceTags& t, const std::string&) { return Or(t.Artist, "Unknown Artist"); }},
    {"albumartist",
     [](const TSourceTags& t, const std::string&) {
       return Or(t.AlbumArtist, Or(t.Artist, "Unknown Artist"));
     }},
    {"album",
     [](const TSourceTags& t, const std::string&) { return Or(t.Album, "Unknown Album"); }},
    {"title", [](const TSourceTags& t,
                 const std::string& s) { return Or(t.Title, path::NameWithoutExt(s)); }},
    {"track", [](const TSourceTags& t, const std::string&) { return TrackText(t.Track); }},
    {"disc", [](const TSourceTags& t, const std::string&) { return DiscText(t.Disc); }},
    {"year", [](const TSourceTags& t, const std::string&) { return YearText(t.Year); }},
    {"genre",
     [](const TSourceTags& t, const std::string&) { return Or(t.Genre, "Unknown Genre"); }},
    {"name", [](const TSourceTags&, const std::string& s) { return path::NameWithoutExt(s); }},
    {"ext", [](const TSourceTags&, const std::string& s) { return ExtensionText(s); }},
};

// The value of a field; false for an unknown field.
bool FieldValue(const std::string& field, const TSourceTags& tags, const std::string& sourcePath,
                std::string& value) {
  for (const TField& f : kFields) {
    if (field != f.Name) continue;
    value = f.Text(tags, sourcePath);
    return true;
  }
  return false;
}

// Characters that FAT, exFAT or NTFS refuse, control characters and the
// folder separator (a tag's "AC/DC" is one name) become "_".
std::string Cleaned(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
  }
  return out;
}

// The longest start of the text of at most `bytes` bytes that ends on a
// UTF-8 character boundary.
std::string CutUtf8Field(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Spaces around a part and dots at its end are dropped (some file systems
// drop them silently), a leading dot would hide it; nothing left is "_".
std::string Tidied(std::string part) {
  part = TrimmedField(part);
  while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
  if (!part.empty() && part.front() == '.') part.front() = '_';
  return part.empty() ? "_" : part;
}

std::vector<std::string> Parts(const std::string& pattern) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = pattern.find('/', start);
    parts.push_back(pattern.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// One part of the pattern with its fields replaced by their cleaned values.
std::string ExpandPart(const std::string& part, const TSourceTags& tags,
                       const std::string& sourcePath) {
  std::string out;
  for (std::size_t i = 0; i < part.size();) {
    const std::size_t close = part[i] == '{' ? part.find('}', i) : std::string::npos;
    std::string value;
    if (close != std::string::npos &&
        FieldValue(part.substr(i + 1, close - i - 1), tags, sourcePath, value)) {
      out += Cleaned(value);
      i = close + 1;
    } else {
      out += Cleaned(std::string(1, part[i]));
      ++i;
    }
  }
  return out;
}

}  // namespace

TSourceTags TagsFromEntries(const TTagEntries& entries) {
  struct Key {
    const char* name;
    std::string TSourceTags::*field;
  };
  static const Key keys[] = {
      {"artist", &TSourceTags::Artist},
      {"album_artist", &TSourceTags::AlbumArtist},
      {"albumartist", &TSourceTags::AlbumArtist},
      {"album artist", &TSourceTags::AlbumArtist},
      {"album", &TSourceTags::Album},
      {"title", &TSourceTags::Title},
      {"track", &TSourceTags::Track},
      {"tracknumber", &TSourceTags::Track},
      {"disc", &TSourceTags::Disc},
      {"discnumber", &TSourceTags::Disc},
      {"date", &TSourceTags::Year},
      {"year", &TSourceTags::Year},
      {"genre", &TSourceTags::Genre},
  };
  TSourceTags tags;
  for (const auto& [key, value] : entries) {
    const std::string lower = AsciiLower(key);
    const std::string text = TrimmedField(value);
    if (text.empty()) continue;
    for (const Key& k : keys)
      if (lower == k.name && (tags.*k.field).empty()) tags.*k.field = text;
  }
  return tags;
}

std::string NamePatternError(const std::string& pattern) {
  if (TrimmedField(pattern).empty()) return "The name pattern is empty";
  const std::string leaves =
      "The name pattern '" + pattern + "' leads out of the destination folder";
  if (pattern.front() == '/' || pattern.front() == '\\' || pattern.front() == '~')
    return leaves + ": it must be a relative path";
  for (const std::string& part : Parts(pattern))
    if (TrimmedField(part) == "..") return leaves + ": it must not contain '..' folders";
  for (std::size_t open = pattern.find('{'); open != std::string::npos;
       open = pattern.find('{', open + 1)) {
    const std::size_t close = pattern.find('}', open);
    if (close == std::string::npos)
      return "The name pattern '" + pattern + "' has a '{' without '}'";
    const std::string field = pattern.substr(open + 1, close - open - 1);
    std::string value;
    if (!FieldValue(field, {}, "x", value))
      return "The name pattern '" + pattern + "' has an unknown field {" + field + "}";
  }
  return {};
}

bool PatternNamesAlike(const std::string& pattern) {
  for (const char* field : {"{title}", "{track}", "{name}"})
    if (pattern.find(field) != std::string::npos) return false;
  return true;
}

std::string ExpandNamePattern(const std::string& pattern, const TSourceTags& tags,
                              const std::string& sourcePath, const std::string& extension) {
  std::vector<std::string> parts;
  for (const std::string& part : Parts(pattern)) {
    if (TrimmedField(part).empty() || TrimmedField(part) == ".") continue;  // "a//b", "./a"
    parts.push_back(Tidied(ExpandPart(part, tags, sourcePath)));
  }
  if (parts.empty()) parts.push_back("_");
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::size_t room =
        last ? kMaxPartBytes - std::min(extension.size(), kMaxPartBytes - 1) : kMaxPartBytes;
    std::string part = parts[i];
    if (part.size() > room) part = Tidied(CutUtf8Field(part, room));
    result += last ? part + extension : part + "/";
  }
  return result;
}

std::string TrackText(const std::string& track) {
  const long n = LeadingNumber(track);
  if (n < 0) return Or(TrimmedField(track), "00");
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace qnb
