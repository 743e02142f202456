#include "engine/ComprParams.h"

namespace qnb {

std::string FileFormatName(std::uint8_t fileFormat) {
  static const char* const names[] = {"Original", "MP3", "OGG", "AAC", "WMA", "AMR"};
  return fileFormat < std::size(names) ? names[fileFormat] : std::string();
}

}  // namespace qnb
