// Probing of a new job's source file: fills the job's format, size, duration
// and audio properties from the probe decoder and decides whether the job can
// be compressed at all (Probed, or State 3 with the reason in Comment).
//
// The caller holds the engine's write lock and owns the job; the probe port
// is used by one thread at a time. A missing media library is not caught:
// the exception reaches the caller with the job untouched.
#pragma once

#include <cstdint>

#include "engine/EncoderPort.h"
#include "engine/FileItem.h"

namespace qnb {

void ProbeSource(TFileItem& job, TProbePort& probe);

// value / divisor rounded to the nearest integer, halves to even.
std::int64_t DivideHalfEven(std::int64_t value, std::int64_t divisor);

}  // namespace qnb
