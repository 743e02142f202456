// quenbrel-cli: the command-line face of the program. Everything but the
// wiring of the real encoder port lives in the cli layer.
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "common/MemoryTuning.h"
#include "engine/FFEncoderPort.h"

int main(int argc, char** argv) {
  qnb::KeepLargeBlocksApart();
  // The encoder delivers its events on this application's thread.
  QCoreApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  const bool terminal = isatty(STDERR_FILENO) == 1;
  winsize size{};
  const int columns = terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return qnb::cli::RunCli(args, programFolder,
                          [] { return std::make_unique<qnb::TFFEncoderPort>(); },
                          {std::cout, std::cerr, terminal, columns});
}
