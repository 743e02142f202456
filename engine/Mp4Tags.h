// iTunes-style freeform tags ("----" items named under "com.apple.iTunes",
// as players read ReplayGain from MP4 files) added to a written MP4 file,
// whose muxer writes no such items.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qnb {

// Appends the tags to the file's moov/udta/meta/ilst, making the boxes that
// are missing. The media data stays where it is: when moov precedes it,
// moov moves to the end and its old place becomes a "free" box, so no chunk
// offset changes. Empty, or why the file could not be tagged (it may then be
// damaged: call it on a file that can be thrown away).
std::string AddItunesFreeformTags(const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& tags);

}  // namespace qnb
