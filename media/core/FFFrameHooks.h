// Frame-hook plug-ins of one task (the -vhook option): shared libraries with
// Configure, Process and Release entry points (plugins/include/quenbrel/
// frame_hook.h), called for every decoded picture.
//
// Each library file is loaded once per process and stays loaded until the
// program ends; the list owns its hooks' contexts and releases them once
// (Release, or destruction). The conversion thread, or the thread that
// parses the task's options, uses it; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define QNB_FRAME_HOOK_HOST
#include "plugins/include/quenbrel/frame_hook.h"

struct AVFrame;

namespace qnb {

// The words of a -vhook text: split at "|" when it holds one, else at blanks.
std::vector<std::string> SplitFrameHookText(const std::string& text);
constexpr std::size_t MaxFrameHookWords = 64;

class TFrameHookList {
 public:
  TFrameHookList() = default;
  ~TFrameHookList() { Release(); }
  TFrameHookList(const TFrameHookList&) = delete;
  TFrameHookList& operator=(const TFrameHookList&) = delete;

  // Loads the library named by words[0] and appends a configured hook.
  // 0; -1 the library cannot be loaded; -2 no words, or an entry point is
  // missing; -22 Configure refused. Failures are logged for logSender.
  int Add(const std::vector<std::string>& words, const void* logSender);
  // Every hook's Process, in the order they were added.
  void Process(AVFrame* picture, std::int64_t pts);
  // Every hook's Release; the list becomes empty.
  void Release();
  bool Empty() const { return hooks_.empty(); }

 private:
  struct THook {
    QnbFrameHookProcess process = nullptr;
    QnbFrameHookRelease release = nullptr;
    void* context = nullptr;
  };
  std::vector<THook> hooks_;
};

}  // namespace qnb
