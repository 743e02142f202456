// Samples on their way to an encoder: some encoder libraries abort the whole
// process on a NaN or an infinite sample, and a float source may hold any
// bit pattern. Pure functions over one frame; any thread.
#pragma once

#include "media/loader/FFHeaders.h"

namespace qnb {

// Makes the samples of a float or double frame finite and within [-1, 1]:
// NaN and infinities become 0, larger values are clamped. Frames of integer
// formats cannot hold such values and are left alone. The frame is written
// (after making it writable) only when a sample needs it. Returns the
// number of samples changed, or a negative error code.
int SanitizeSamples(AVFrame* frame);

}  // namespace qnb
