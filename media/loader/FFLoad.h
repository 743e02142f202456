// Run-time loader of the media libraries (process-wide, one instance).
//
// Loads Debian's FFmpeg shared libraries, from the library folder (by default
// "ZVKLib" beside the program) when they are there and from the system
// otherwise, and binds the slots of FFApi.h. A library taken from the folder
// is loaded by full path after its dependencies in the same folder, so those
// win over the system's copies. A library whose run-time major version is
// not the one the program was built against is refused (LastLoadError says
// so) and left unbound. After avutil binds, the logger's library hook
// is installed (LogHook). Owns the module handles, which stay open until
// the process ends unless unloaded. Load and unload on one thread (the one
// that creates the engine), before any conversion starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qnb {

enum TLibraryIndex : int {
  liAVCodec = 0,
  liAVDevice = 1,
  liAVFilter = 2,
  liAVFormat = 3,
  liAVUtil = 4,
  liSWResample = 5,
  liSWScale = 6,
  LibraryCount = 7
};

// A set of libraries: bit i stands for library index i.
using TLibrarySet = std::uint16_t;
constexpr TLibrarySet LibraryBit(TLibraryIndex i) { return TLibrarySet(1u << i); }
constexpr TLibrarySet AllLibraries = (1u << LibraryCount) - 1;
// Conversions never open a capture device (device formats are not
// registered), and the device library alone brings about fifty more shared
// libraries into every process that converts: it is left out.
constexpr TLibrarySet EncoderLibraries = AllLibraries & ~LibraryBit(liAVDevice);
constexpr TLibrarySet DecoderLibraries = LibraryBit(liAVCodec) | LibraryBit(liAVFormat) |
                                         LibraryBit(liAVUtil) | LibraryBit(liSWResample) |
                                         LibraryBit(liSWScale);

// The slots are process-wide, so is the loader: only FFLoader() makes one.
class TFFLoader {
 public:
  ~TFFLoader();
  TFFLoader(const TFFLoader&) = delete;
  TFFLoader& operator=(const TFFLoader&) = delete;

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

  // The path the module was opened with (empty when not loaded).
  const std::string& LoadedPath(TLibraryIndex i) const { return status_[i].path; }
  // Install the logger's library hook when avutil binds (default on).
  bool LogHook() const { return logHook_; }
  void SetLogHook(bool on) { logHook_ = on; }

 private:
  friend TFFLoader& FFLoader();
  TFFLoader();

  struct Status {
    std::string fileName;  // replaces the derived name when not empty
    std::string path;      // what dlopen was given
    void* handle = nullptr;
    std::vector<void*> dependencies;  // folder copies opened first
    bool bound = false;
  };
  bool LoadModule(TLibraryIndex i);
  void LoadFolderDependencies(TLibraryIndex i, const std::string& folder);
  bool Bind(TLibraryIndex i);
  void Unbind(TLibraryIndex i);
  void AfterBind(TLibraryIndex i);

  std::string libraryFolder_;
  std::string lastError_;
  bool logHook_ = true;
  Status status_[LibraryCount];
};

// The process-wide loader, created on first use and destroyed at program
// end (which unloads every library in index order).
TFFLoader& FFLoader();

// "<folder of the running program>/ZVKLib".
std::string DefaultLibraryFolder();

// Base name of a library ("avcodec").
const char* LibraryBaseName(TLibraryIndex i);

// The refusal text when a media library's run-time version (as its
// *_version function gives it) is not of the major version that the program
// was built against; empty when it is. The loader refuses such a library at
// binding time.
std::string LibraryVersionMismatch(TLibraryIndex i, const std::string& fileName,
                                   unsigned runtimeVersion);

}  // namespace qnb
