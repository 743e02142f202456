#include "media/component/FFLogFile.h"

#include "media/base/FFLog.h"

namespace qnb {

void StartLogFile(const std::string& fileName) {
  TFFLogger& log = GetLogger();
  log.SetLogFile(fileName);
  log.SetLogToFile(true);
}

void LogOwnerError(const std::string& text) { GetLogger().Log(nullptr, llError, text); }

void LogOwnerInfo(const std::string& text) { GetLogger().Log(nullptr, llInfo, text); }

}  // namespace qnb
