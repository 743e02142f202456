// Result names made from a source's tags: a pattern such as
// "{artist}/{album}/{track} - {title}" expanded into a relative path whose
// "/" make sub-folders, each part fit for any file system a player may use.
// Pure functions over plain values; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qnb {

// The tags of a source that names can use; empty where the source has none.
struct TSourceTags {
  std::string Artist;
  std::string AlbumArtist;
  std::string Album;
  std::string Title;
  std::string Track;  // as tagged: "3", "03/12"
  std::string Disc;   // as tagged: "1", "1/2"
  std::string Year;   // as tagged: "2003", "2003-05-01"
  std::string Genre;

  bool operator==(const TSourceTags&) const = default;
};

using TTagEntries = std::vector<std::pair<std::string, std::string>>;

// The tags of metadata entries (key, value), keys in any letter case and in
// the spellings of the usual tag kinds ("album_artist", "ALBUMARTIST",
// "TRACKNUMBER", "date"...). The first non-blank value of a field wins, so
// entries of the container given before those of the audio stream take
// precedence.
TSourceTags TagsFromEntries(const TTagEntries& entries);

inline constexpr const char* kDefaultNamePattern = "{artist}/{album}/{track} - {title}";

// Why the pattern cannot name results: empty, an unknown or unclosed field,
// or a path that would leave the destination folder (absolute, or with a
// ".." folder). Empty when it can.
std::string NamePatternError(const std::string& pattern);

// Whether the pattern names every source alike: it has none of the fields
// that tell tracks apart ({title}, {track}, {name}).
bool PatternNamesAlike(const std::string& pattern);

// The relative result path of a source for a valid pattern, extension
// (".mp3", may be empty) appended. Missing tags read "Unknown Artist" and
// the like (a missing title is the source name); characters that file
// systems or portable players refuse are replaced by "_"; every part is at
// most 255 bytes, cut at a character boundary, the extension kept.
std::string ExpandNamePattern(const std::string& pattern, const TSourceTags& tags,
                              const std::string& sourcePath, const std::string& extension);

// A tag's value fit for a name shown beside it: "03" for track "3/12".
std::string TrackText(const std::string& track);

}  // namespace qnb
