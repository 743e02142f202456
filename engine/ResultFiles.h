// The engine's files on disk: the hidden temporary file that a conversion
// writes, its replacement of the result path on success, and file sizes.
// A source file is never opened for writing here. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qnb {

struct TTempResult {
  std::string Path;   // the created, empty temporary file; empty on failure
  std::string Error;  // why it could not be created
};

// The longest file name (in bytes) the folder's file system takes; 255 when
// it cannot be asked.
std::size_t MaxNameBytes(const std::string& folder);

// Creates a new hidden, uniquely named empty file in the folder of resultPath,
// ending in the same extension: "<folder>/.<name>.qnbtmp<random><ext>", the
// name part shortened where the whole would be longer than the file system
// takes. When a file stands at resultPath, the temporary gets its access
// mode (writable by its owner), so that what replaces it is never more
// exposed than it was.
TTempResult CreateTempResult(const std::string& resultPath);

// Why no temporary file can be made beside resultPath (its folder is
// missing, no folder, or not writable), in CreateTempResult's words; empty
// when one can. Holds no file open.
std::string ResultFolderError(const std::string& resultPath);

// Renames the temporary file over the result path in one step. A file that
// is replaced passes on its mode, and its owner and group where the process
// may set them. Returns an empty text on success, else the reason; the
// temporary file is gone either way.
std::string CommitTempResult(const std::string& tempPath, const std::string& resultPath);

// Removes the file, ignoring every error; an empty name does nothing.
void DiscardFile(const std::string& path);

// Whether the file at the result path is a current result of an earlier run
// with the settings of this fingerprint (engine/ResultRecord.h), as far as
// its metadata tell: a regular file that is not empty and whose record
// (`recorded`, read from it; empty without one) is this fingerprint. A
// result in a file of its own may have no record (made before results
// carried one), and must then be newer than its source; one that replaced
// its source needs the record. Whether it holds audio is the caller's check.
bool ResultIsCurrent(const std::string& resultPath, const std::string& sourcePath,
                     const std::string& fingerprint, const std::string& recorded);

// Why a result can be written in this folder, made when the job starts if
// it is missing (a folder above it that exists must take new folders);
// empty when it can. Holds no file open.
std::string FutureFolderError(const std::string& folder);

// Creates the folder and the missing ones above it; empty on success, else why not.
std::string MakeFolders(const std::string& folder);

// Size of the file in bytes; 0 when the name is empty or the file cannot be opened.
std::int64_t FileSizeOf(const std::string& path);

}  // namespace qnb
