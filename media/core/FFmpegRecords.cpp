#include "media/core/FFmpegRecords.h"

namespace qnb {
std::unique_ptr<TOutputStreamRec> TOutputStreamRec::CloneForSegment() const {
  return std::make_unique<TOutputStreamRec>(*this);
}

}  // namespace qnb
