// The one-line summary of a profile's settings that its box entry and menu
// entry show as a tip: "MP3, 64 kbit/s, mono, 22050 Hz, cut 0:10 to 1:30".
#pragma once

#include <QString>

#include "engine/ComprParams.h"

namespace qnb {

QString ProfileTip(const TComprParams& params);

}  // namespace qnb
