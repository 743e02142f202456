// Run-time loader of the media libraries (process-wide, one instance).
//
// Loads Debian's FFmpeg shared libraries, from the "ZVKLib" folder beside the
// program when they are there and from the system otherwise, and binds the
// slots of FFApi.h. Load and unload on one thread (the one that creates the
// engine), before any conversion starts.
#pragma once

#include <cstdint>
#include <string>

namespace qnb {

enum TLibraryIndex : int {
  liAVCodec = 0,
  liAVDevice = 1,
  liAVFilter = 2,
  liAVFormat = 3,
  liAVUtil = 4,
  liSWResample = 5,
  liSWScale = 6,
  liMSVCRT = 7,  // the C run-time library
  liSoundTouch = 8,
  LibraryCount = 9
};

// A set of libraries: bit i stands for library index i.
using TLibrarySet = std::uint16_t;
constexpr TLibrarySet LibraryBit(TLibraryIndex i) { return TLibrarySet(1u << i); }
constexpr TLibrarySet AllLibraries = 0x1FF;
constexpr TLibrarySet EncoderLibraries = 0xFF;  // all but SoundTouch
constexpr TLibrarySet DecoderLibraries =
    LibraryBit(liAVCodec) | LibraryBit(liAVFormat) | LibraryBit(liAVUtil) |
    LibraryBit(liSWResample) | LibraryBit(liSWScale) | LibraryBit(liMSVCRT);

class TFFLoader {
 public:
  void SetLibraryFolder(const std::string& folder);
  const std::string& LibraryFolder() const { return libraryFolder_; }
  const std::string& LastLoadError() const { return lastError_; }
  // Replaces the derived file name of one library (empty: derive again).
  void SetLibraryFileName(TLibraryIndex i, const std::string& name);
  std::string LibraryFileName(TLibraryIndex i) const;

  bool LoadOne(TLibraryIndex i);
  bool LoadSet(TLibrarySet set);
  bool IsLoaded(TLibraryIndex i) const;
  bool AllLoaded(TLibrarySet set) const;
  // Throws std::runtime_error "Library %s not loaded." for the first missing one.
  void CheckLoaded(TLibrarySet set) const;
  void UnloadOne(TLibraryIndex i);
  void UnloadSet(TLibrarySet set);

 private:
  struct Status {
    std::string fileName;  // replaces the derived name when not empty
    void* handle = nullptr;
    bool bound = false;
  };
  bool LoadModule(TLibraryIndex i);
  bool Bind(TLibraryIndex i);

  std::string libraryFolder_;
  std::string lastError_;
  Status status_[LibraryCount];
};

// The process-wide loader.
TFFLoader& FFLoader();

// Base name of a library ("avcodec").
const char* LibraryBaseName(TLibraryIndex i);

}  // namespace qnb
