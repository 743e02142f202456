#include "engine/WritePlan.h"

#include <map>

#include "engine/PathIdentity.h"

namespace qnb {

TWriteConflict CheckWritePlan(const std::vector<TPlannedWrite>& writes,
                              const std::vector<std::string>& sources, bool replaceSource) {
  std::map<std::string, int> sourceOf;  // identity -> job index
  for (int i = int(sources.size()) - 1; i >= 0; --i)
    sourceOf[FileIdentity(sources[std::size_t(i)])] = i;
  std::map<std::string, const TPlannedWrite*> results;  // identity -> write
  for (const TPlannedWrite& w : writes) {
    const std::string result = FileIdentity(w.Result);
    if (result == FileIdentity(w.Source)) {
      if (!replaceSource)
        return {"Source and resulting file names are identical for '" + w.Source + "'", {w.Job}};
    } else if (const auto s = sourceOf.find(result); s != sourceOf.end()) {
      return {"The result of '" + w.Source + "' would replace the source '" +
                  sources[std::size_t(s->second)] + "'",
              {w.Job, s->second}};
    }
    const auto [it, added] = results.emplace(result, &w);
    if (!added) {
      return {"'" + it->second->Source + "' and '" + w.Source + "' would both be written to '" +
                  w.Result + "'",
              {it->second->Job, w.Job}};
    }
  }
  return {};
}

}  // namespace qnb
