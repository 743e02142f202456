#include "media/loader/FFLoad.h"

#include <dlfcn.h>

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "media/base/FFLog.h"
#include "media/loader/FFApi.h"

namespace qnb {
namespace {

struct TLibraryItem {
  const char* baseName;
  int version;               // -1: none
  TLibrarySet dependencies;  // libraries of the family it needs
};

constexpr TLibrarySet Bits(std::initializer_list<TLibraryIndex> l) {
  TLibrarySet s = 0;
  for (TLibraryIndex i : l) s |= LibraryBit(i);
  return s;
}

// Majors from the headers we were built against, so the loaded ABI is the
// compiled one.
constexpr TLibraryItem kLibraries[LibraryCount] = {
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, Bits({liAVUtil, liSWResample})},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR,
     Bits({liAVUtil, liSWResample, liSWScale, liAVCodec, liAVFormat, liAVFilter})},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR,
     Bits({liAVUtil, liSWResample, liSWScale, liAVCodec, liAVFormat})},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, Bits({liAVUtil, liSWResample, liAVCodec})},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, 0},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, Bits({liAVUtil})},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, Bits({liAVUtil})},
};

// Dependencies first: the order in which folder copies are opened.
constexpr TLibraryIndex kDependencyOrder[] = {liAVUtil,   liSWResample, liSWScale, liAVCodec,
                                              liAVFormat, liAVFilter,   liAVDevice};

// Each library finds the family members it needs through its own
// dependency list, so nothing is added to the global symbol scope: every
// library loaded after it would search that larger scope for each of its
// relocations, about a tenth of the start-up time with this family's many
// dependencies.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

std::string DlError() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// Binds one slot; a required name that is missing sets `error`.
template <typename Slot>
void BindSlot(void* handle, const char* name, Slot& slot, bool required, const std::string& file,
              std::string& error) {
  if (!error.empty()) return;
  dlerror();
  void* p = dlsym(handle, name);
  if (!p && required) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "Load function %s@%s error: %s", name, file.c_str(),
                  DlError().c_str());
    error = buf;
    return;
  }
  slot = reinterpret_cast<Slot>(p);
}

#define QNB_BIND_REQ(name) BindSlot(h, #name, ff::name, true, file, error);
#define QNB_BIND_OPT(name) BindSlot(h, #name, ff::name, false, file, error);
#define QNB_CLEAR(name) ff::name = nullptr;

std::string BindLibrary(TLibraryIndex i, void* h, const std::string& file) {
  std::string error;
  switch (i) {
    case liAVCodec:
      QNB_FF_AVCODEC(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liAVDevice:
      QNB_FF_AVDEVICE(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liAVFilter:
      QNB_FF_AVFILTER(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liAVFormat:
      QNB_FF_AVFORMAT(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liAVUtil:
      QNB_FF_AVUTIL(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liSWResample:
      QNB_FF_SWRESAMPLE(QNB_BIND_REQ, QNB_BIND_OPT) break;
    case liSWScale:
      QNB_FF_SWSCALE(QNB_BIND_REQ, QNB_BIND_OPT) break;
    default:
      break;
  }
  return error;
}

void UnbindLibrary(TLibraryIndex i) {
  switch (i) {
    case liAVCodec:
      QNB_FF_AVCODEC(QNB_CLEAR, QNB_CLEAR) break;
    case liAVDevice:
      QNB_FF_AVDEVICE(QNB_CLEAR, QNB_CLEAR) break;
    case liAVFilter:
      QNB_FF_AVFILTER(QNB_CLEAR, QNB_CLEAR) break;
    case liAVFormat:
      QNB_FF_AVFORMAT(QNB_CLEAR, QNB_CLEAR) break;
    case liAVUtil:
      QNB_FF_AVUTIL(QNB_CLEAR, QNB_CLEAR) break;
    case liSWResample:
      QNB_FF_SWRESAMPLE(QNB_CLEAR, QNB_CLEAR) break;
    case liSWScale:
      QNB_FF_SWSCALE(QNB_CLEAR, QNB_CLEAR) break;
    default:
      break;
  }
}

// The run-time version of a bound library (its *_version function), 0 for
// the libraries that have none.
unsigned RuntimeVersion(TLibraryIndex i) {
  switch (i) {
    case liAVCodec:
      return ff::avcodec_version();
    case liAVDevice:
      return ff::avdevice_version();
    case liAVFilter:
      return ff::avfilter_version();
    case liAVFormat:
      return ff::avformat_version();
    case liAVUtil:
      return ff::avutil_version();
    case liSWResample:
      return ff::swresample_version();
    case liSWScale:
      return ff::swscale_version();
    default:
      return 0;
  }
}

}  // namespace

const char* LibraryBaseName(TLibraryIndex i) { return kLibraries[i].baseName; }

std::string LibraryVersionMismatch(TLibraryIndex i, const std::string& fileName,
                                   unsigned runtimeVersion) {
  const unsigned major = runtimeVersion >> 16;
  if (int(major) == kLibraries[i].version) return {};
  char text[512];
  std::snprintf(text, sizeof text,
                "Library %s is %s version %u.%u.%u; this program was built for version %d.x of "
                "%s and cannot use another one.",
                fileName.c_str(), kLibraries[i].baseName, major, (runtimeVersion >> 8) & 0xFF,
                runtimeVersion & 0xFF, kLibraries[i].version, kLibraries[i].baseName);
  return text;
}

std::string DefaultLibraryFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ZVKLib";
  return (exe.parent_path() / "ZVKLib").string();
}

TFFLoader& FFLoader() {
  static TFFLoader loader;
  return loader;
}

// The logger is made first so that it outlives the loader: unloading at
// program end still reaches it.
TFFLoader::TFFLoader() : libraryFolder_(DefaultLibraryFolder()) { GetLogger(); }

// Program end: the slots are unbound and the logger's hook is removed, but
// the libraries stay open. The system unmaps them at exit (running their own
// ends as it does); closing some two hundred of them one by one took a tenth
// of a short conversion's whole run.
TFFLoader::~TFFLoader() {
  for (int i = 0; i < LibraryCount; ++i) Unbind(TLibraryIndex(i));
}

void TFFLoader::SetLibraryFolder(const std::string& folder) { libraryFolder_ = folder; }

void TFFLoader::SetLibraryFileName(TLibraryIndex i, const std::string& name) {
  status_[i].fileName = name;
}

std::string TFFLoader::LibraryFileName(TLibraryIndex i) const {
  if (!status_[i].fileName.empty()) return status_[i].fileName;
  const TLibraryItem& item = kLibraries[i];
  std::string name = std::string("lib") + item.baseName + ".so";
  if (item.version >= 0) name += "." + std::to_string(item.version);
  return name;
}

// Opens the folder copies of the library's dependencies first, in dependency
// order: the dynamic linker then resolves the library's needs to them.
void TFFLoader::LoadFolderDependencies(TLibraryIndex i, const std::string& folder) {
  for (TLibraryIndex d : kDependencyOrder) {
    if (!(kLibraries[i].dependencies & LibraryBit(d))) continue;
    const std::string path = folder + LibraryFileName(d);
    if (!std::filesystem::exists(path)) continue;
    if (void* h = dlopen(path.c_str(), kOpenFlags)) status_[i].dependencies.push_back(h);
  }
}

bool TFFLoader::LoadModule(TLibraryIndex i) {
  const std::string n = LibraryFileName(i);
  const auto slash = n.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : n.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? n : n.substr(slash + 1);
  if (folder.empty() && !libraryFolder_.empty()) {
    folder = libraryFolder_;
    if (folder.back() != '/') folder += '/';
  }
  std::string path = name;
  if (!folder.empty() && std::filesystem::exists(folder + name)) {
    path = folder + name;
    LoadFolderDependencies(i, folder);
  }
  status_[i].handle = dlopen(path.c_str(), kOpenFlags);
  if (status_[i].handle) {
    status_[i].path = path;
    return true;
  }
  lastError_ = "Load library " + folder + name + " error: " + DlError();
  UnloadOne(i);  // drops the dependencies opened for it
  return false;
}

// A library of another major version has another interface: its functions
// may be found by name and still crash when called, so it is refused here.
bool TFFLoader::Bind(TLibraryIndex i) {
  std::string error = BindLibrary(i, status_[i].handle, LibraryFileName(i));
  if (error.empty()) error = LibraryVersionMismatch(i, LibraryFileName(i), RuntimeVersion(i));
  if (!error.empty()) {
    lastError_ = error;
    UnbindLibrary(i);
    return false;
  }
  status_[i].bound = true;
  return true;
}

void TFFLoader::AfterBind(TLibraryIndex i) {
  if (i == liAVUtil && logHook_) {
    GetLogger().InstallLibraryHook();
  }
  // avformat: no protocol registration; this release opens UTF-8 names on
  // every protocol and no longer lets a program register one.
}

bool TFFLoader::LoadOne(TLibraryIndex i) {
  if (!status_[i].handle && !LoadModule(i)) return false;
  if (!status_[i].bound) {
    if (!Bind(i)) {
      UnloadOne(i);
      return false;
    }
    AfterBind(i);
  }
  return true;
}

bool TFFLoader::LoadSet(TLibrarySet set) {
  assert(set != 0 && "FFLoad: empty library set");
  for (int i = 0; i < LibraryCount; ++i) {
    if ((set & (1u << i)) && !LoadOne(TLibraryIndex(i))) {
      UnloadSet(set);
      return false;
    }
  }
  return true;
}

bool TFFLoader::IsLoaded(TLibraryIndex i) const { return status_[i].handle && status_[i].bound; }

bool TFFLoader::AllLoaded(TLibrarySet set) const {
  assert(set != 0 && "FFLoad: empty library set");
  for (int i = 0; i < LibraryCount; ++i)
    if ((set & (1u << i)) && !IsLoaded(TLibraryIndex(i))) return false;
  return true;
}

void TFFLoader::CheckLoaded(TLibrarySet set) const {
  for (int i = 0; i < LibraryCount; ++i)
    if ((set & (1u << i)) && !IsLoaded(TLibraryIndex(i)))
      throw std::runtime_error(std::string("Library ") + kLibraries[i].baseName + " not loaded.");
}

void TFFLoader::Unbind(TLibraryIndex i) {
  Status& s = status_[i];
  if (!s.bound) return;
  if (i == liAVUtil) GetLogger().RemoveLibraryHook();
  UnbindLibrary(i);
  s.bound = false;
}

void TFFLoader::UnloadOne(TLibraryIndex i) {
  Status& s = status_[i];
  Unbind(i);
  if (s.handle) {
    dlclose(s.handle);
    s.handle = nullptr;
  }
  for (void* d : s.dependencies) dlclose(d);
  s.dependencies.clear();
  s.path.clear();
}

void TFFLoader::UnloadSet(TLibrarySet set) {
  assert(set != 0 && "FFLoad: empty library set");
  for (int i = 0; i < LibraryCount; ++i)
    if (set & (1u << i)) UnloadOne(TLibraryIndex(i));
}

}  // namespace qnb
