// The one QCoreApplication of a test program that needs an event loop,
// made on first use and kept to the program's end.
#pragma once

#include <QCoreApplication>

namespace qnbtest {

inline void EnsureCoreApp() {
  static int argc = 1;
  static char name[] = "qnb_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace qnbtest
