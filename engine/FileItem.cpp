#include "engine/FileItem.h"

namespace qnb {

const char* JobStateWord(std::uint8_t state) {
  switch (state) {
    case jsDone:
      return "Done";
    case jsError:
      return "Error";
    case jsOpen:
      return "Open";
    case jsCompressing:
      return "Compressing...";
    case jsQueued:
      return "Queued";
    default:
      return "";
  }
}

}  // namespace qnb
