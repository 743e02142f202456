// Maps the name of a source's audio decoder to the encoder that keeps its
// format ("Original" output). A name=value list with case-sensitive names.
// Owned by the engine and guarded by its lock.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qnb {

class TCodecMap {
 public:
  // Adds one "name=value" line; lines without "=" or with an empty name play no part.
  void AddLine(const std::string& line);
  void AddLines(const std::vector<std::string>& lines);
  void Clear() { entries_.clear(); }
  int Count() const { return int(entries_.size()); }
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

  // Value of the first entry with exactly this name; empty when there is none.
  std::string Value(const std::string& name) const;
  // Value of the first entry whose name equals this one regardless of letter
  // case; empty when there is none.
  std::string ValueIgnoringCase(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The program's codec list, one "name=value" line per entry.
const std::vector<std::string>& DefaultCodecMapLines();

}  // namespace qnb
