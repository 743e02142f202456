#include "media/core/FFFrameHooks.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "common/StrFormat.h"
#include "media/base/FFLog.h"
#include "media/loader/FFHeaders.h"

namespace qnb {

namespace {

// The libraries loaded so far, by the name they were asked for. They stay
// loaded: a hook of a task that ends may share its library with others, and
// unloading code at exit gains nothing.
class TLoadedHookLibraries {
 public:
  void* Get(const std::string& fileName, std::string& error) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(fileName);
    if (found != handles_.end()) return found->second;
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* text = dlerror();
      error = text ? text : "cannot load " + fileName;
      return nullptr;
    }
    handles_[fileName] = handle;
    return handle;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, void*> handles_;
};

TLoadedHookLibraries& LoadedHookLibraries() {
  static TLoadedHookLibraries libraries;
  return libraries;
}

template <class T>
T Entry(void* library, const char* name) {
  return reinterpret_cast<T>(dlsym(library, name));
}

}  // namespace

std::vector<std::string> SplitFrameHookText(const std::string& text) {
  const char separator = text.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

int TFrameHookList::Add(const std::vector<std::string>& words, const void* logSender) {
  if (words.empty()) return -2;
  const std::string& fileName = words[0];
  std::string error;
  void* library = LoadedHookLibraries().Get(fileName, error);
  if (library == nullptr) {
    GetLogger().Log(logSender, llError, error);
    return -1;
  }
  THook hook;
  const auto configure = Entry<QnbFrameHookConfigure>(library, "Configure");
  hook.process = Entry<QnbFrameHookProcess>(library, "Process");
  hook.release = Entry<QnbFrameHookRelease>(library, "Release");
  if (hook.process == nullptr) {
    GetLogger().Log(logSender, llError,
                    Format("Failed to find Process entrypoint in %s", fileName.c_str()));
    return -2;
  }
  if (configure == nullptr && words.size() > 1) {
    GetLogger().Log(logSender, llError,
                    Format("Failed to find Configure entrypoint in %s", fileName.c_str()));
    return -2;
  }
  if (configure != nullptr) {
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (configure(&hook.context, int(words.size()), argv.data()) != 0) {
      GetLogger().Log(logSender, llError, Format("Failed to Configure %s", fileName.c_str()));
      return -22;
    }
  }
  hooks_.push_back(hook);
  return 0;
}

void TFrameHookList::Process(AVFrame* picture, std::int64_t pts) {
  if (hooks_.empty()) return;
  QnbFramePicture planes{};
  for (int i = 0; i < QNB_FRAME_HOOK_PLANES && i < AV_NUM_DATA_POINTERS; ++i) {
    planes.data[i] = picture->data[i];
    planes.linesize[i] = picture->linesize[i];
  }
  for (const THook& hook : hooks_)
    hook.process(hook.context, &planes, picture->format, picture->width, picture->height, pts);
}

void TFrameHookList::Release() {
  for (const THook& hook : hooks_)
    if (hook.release != nullptr) hook.release(hook.context);
  hooks_.clear();
}

}  // namespace qnb
