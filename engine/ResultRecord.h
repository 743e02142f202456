// What made a result: the settings' fingerprint that a finished result
// carries, so that a run resumed with --skip-existing (above all one that
// replaces its sources) leaves alone what it has already converted. Kept in
// the extended attribute "user.quenbrel.recipe"; where the file system has
// no extended attributes, in a tag of the result (RecipeTagKey). Any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/ComprParams.h"

namespace qnb {

// The extended attribute and the tag that hold the fingerprint.
extern const char* const RecipeAttribute;
extern const char* const RecipeTagKey;

// The settings that decide a result's sound and container, as one line of
// text ("quenbrel/1 format=mp3 bitrate=112 channels=original rate=original
// cut=0:0"); equal for equal settings, whatever the naming.
std::string RecipeFingerprint(const TComprParams& params);

// Whether files in the folder (or, while it is missing, in the nearest
// folder above it that exists) can carry extended attributes.
bool FolderKeepsAttributes(const std::string& folder);

// Writes the fingerprint into the file's attribute; false when the file
// system refuses it.
bool WriteRecipeAttribute(const std::string& path, const std::string& fingerprint);

// The fingerprint in the file's attribute; empty without one.
std::string ReadRecipeAttribute(const std::string& path);
// The fingerprint in the result's tag among its metadata entries (key,
// value), as the probe reads them; empty without one.
std::string RecipeTagIn(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace qnb
