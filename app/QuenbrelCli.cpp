// quenbrel-cli: the command-line face of the program. Everything but the
// wiring of the real encoder port lives in the cli layer.
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CliMain.h"
#include "FFEncoderPort.h"

int main(int argc, char** argv) {
  // The encoder delivers its events on this application's thread.
  QCoreApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  return qnb::cli::RunCli(args, programFolder,
                          [] { return std::make_unique<qnb::TFFEncoderPort>(); },
                          {std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
