#include "engine/ComprParams.h"

#include "engine/OutputFormats.h"

namespace qnb {

std::string FileFormatName(std::uint8_t fileFormat) {
  const TOutputFormat* row = FindOutputFormat(fileFormat);
  return row ? row->DisplayName : std::string();
}

}  // namespace qnb
