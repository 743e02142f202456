// quenbrel-cli from the command line to the exit status: options, profile,
// inputs, names, then the run or the probe, and what is printed about it.
// Called on the main thread once the QCoreApplication exists.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EncoderPort.h"

namespace qnb::cli {

// Exit statuses; a stop by a signal exits with 128 + the signal's number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct TCliIo {
  std::ostream& Out;  // the table, or the JSON document
  std::ostream& Err;  // messages and the live progress line
  bool ErrIsTerminal = false;
  int TerminalColumns = 0;  // width of that terminal; 0 when unknown
};

using TPortFactory = std::function<std::unique_ptr<TEncoderPort>()>;

// args: the arguments after the program name. programFolder: the folder of
// the executable. makePort: the encoder port the engine is to use.
int RunCli(const std::vector<std::string>& args, const std::string& programFolder,
           const TPortFactory& makePort, TCliIo io);

}  // namespace qnb::cli
