// A fixture of the layering check: engine/ reaching into the media core.
#include "media/core/FFmpeg.h"
