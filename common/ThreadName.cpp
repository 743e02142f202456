#include "common/ThreadName.h"

#include <pthread.h>

#include <string>

namespace qnb {

void NameThisThread(const char* name) {
  const std::string shortName = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace qnb
