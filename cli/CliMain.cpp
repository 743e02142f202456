#include "cli/CliMain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/CliDriver.h"
#include "cli/CliInputs.h"
#include "cli/CliJson.h"
#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliSetup.h"
#include "cli/CliSignals.h"
#include "cli/CliText.h"
#include "engine/PathIdentity.h"
#include "engine/ProfileFile.h"
#include "engine/RunTexts.h"
#include "engine/SourceTypes.h"
#include "media/component/FFLogFile.h"

namespace qnb::cli {

namespace {

const char* const kProgram = "quenbrel-cli";

// Reasons may quote file names: what a terminal would obey is shown escaped.
int UsageError(TCliIo& io, const std::string& reason) {
  io.Err << kProgram << ": " << TerminalSafe(reason) << "\nTry '" << kProgram
         << " --help' for more information.\n";
  return kExitUsage;
}

int Failure(TCliIo& io, const std::string& reason) {
  io.Err << kProgram << ": " << TerminalSafe(reason) << "\n";
  return kExitFailed;
}

// Skipped inputs, one line each; true when any of them counts as a failure
// (a name given twice is only noted).
bool ReportSkipped(TCliIo& io, const std::vector<TSkippedInput>& skipped) {
  bool failed = false;
  for (const TSkippedInput& s : skipped) {
    io.Err << kProgram << ": skipped '" << TerminalSafe(s.Name) << "': " << s.Reason << "\n";
    failed = failed || s.Reason != "given more than once";
  }
  return failed;
}

std::string MakeFolder(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  return ec ? "cannot create the destination folder '" + folder + "': " + ec.message() : "";
}

bool AllInState(const std::vector<TFileItem>& jobs, std::uint8_t state) {
  return std::all_of(jobs.begin(), jobs.end(),
                     [state](const TFileItem& job) { return job.State == state; });
}

void PrintJobs(TCliIo& io, const TCliCommand& cmd, const TEngineSnapshot& view, bool probe) {
  if (cmd.Json) {
    io.Out << JobsJson(view.Jobs);
  } else if (!cmd.Quiet) {
    io.Out << (probe ? ProbeTable(view.Jobs) : ResultTable(view.Jobs));
  }
  if (!probe && !cmd.Quiet) {
    std::ostream& text = cmd.Json ? io.Err : io.Out;
    text << SummaryLine(view) << "\n";
    if (const std::string saved = SavingsText(view); !saved.empty()) text << saved << "\n";
  }
  io.Out << std::flush;
}

// The log is appended to: a source named as the log would be changed.
std::string CheckLogFile(const std::string& fileName, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (SameFile(fileName, input))
      return "the log file '" + fileName + "' is one of the input files";
  return {};
}

// The conversion log goes to the user's file; nothing else of it is shown.
// A file that cannot be opened is reported, and the run goes on without it.
void OpenLogFile(TCliIo& io, const std::string& fileName) {
  std::FILE* probe = std::fopen(fileName.c_str(), "ab");
  if (!probe) {
    io.Err << kProgram << ": cannot open the log file '" << TerminalSafe(fileName)
           << "': " << std::strerror(errno) << "; no log is written\n";
    return;
  }
  std::fclose(probe);
  StartLogFile(fileName);
}

// Adds the sources, then probes or converts them; the exit status.
int RunJobs(const TCliCommand& cmd, const TComprParams& settings, const TBatchProcOptions& naming,
            const TInputList& inputs, bool skippedFailed, const std::string& programFolder,
            const TPortFactory& makePort, TCliIo& io) {
  TCliDriver driver(programFolder, makePort());
  if (const std::string error = driver.LibraryError(); !error.empty())
    return Failure(io, "cannot load the media libraries: " + error);
  if (const std::string error =
          driver.AddJobs(inputs.Files, inputs.SubFolders, cmd.Run.ParallelTasks);
      !error.empty())
    return Failure(io, error);
  if (!cmd.Probe && CaughtStopSignal() == 0) {
    const int width = io.TerminalColumns > 1 ? io.TerminalColumns - 1 : 200;
    driver.Convert(settings, naming, cmd.Run, io.ErrIsTerminal && !cmd.Quiet ? width : 0, io.Err);
  }
  const TEngineSnapshot view = driver.TakeFinalView();
  PrintJobs(io, cmd, view, cmd.Probe);
  if (const int signal = CaughtStopSignal(); signal != 0) return 128 + signal;
  const bool good = AllInState(view.Jobs, cmd.Probe ? jsOpen : jsDone);
  return good && !skippedFailed ? kExitDone : kExitFailed;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const std::string& programFolder,
           const TPortFactory& makePort, TCliIo io) {
  const TParseResult parsed = ParseCommandLine(args);
  if (!parsed.Error.empty()) return UsageError(io, parsed.Error);
  const TCliCommand& cmd = parsed.Command;
  if (cmd.Action == TCliAction::Help) {
    io.Out << UsageText() << std::flush;
    return kExitDone;
  }
  if (cmd.Action == TCliAction::Version) {
    io.Out << kProgram << " " << QNB_VERSION << "\n" << std::flush;
    return kExitDone;
  }

  const TSettingsResult settings = BuildSettings(cmd);
  if (!settings.Error.empty()) return UsageError(io, settings.Error);
  if (!cmd.SaveProfile.empty()) {
    if (const std::string error =
            WriteProfile(cmd.SaveProfile, settings.Settings, settings.NamePattern);
        !error.empty())
      return Failure(io, "cannot save the profile '" + cmd.SaveProfile + "': " + error);
    if (cmd.Files.empty()) return kExitDone;
  }

  TBatchProcOptions naming = BuildNaming(cmd.Naming);
  if (settings.NamePattern) {
    naming.NameFromTags = true;
    naming.NamePattern = *settings.NamePattern;
  }
  // Results of an earlier run in a destination inside a searched folder are
  // no sources of this one.
  std::vector<std::string> leftOut;
  if (!naming.DestFolder.empty()) leftOut.push_back(naming.DestFolder);
  TInputList inputs = ExpandInputs(cmd.Files, IsAcceptedSource, leftOut);
  // --flat: every result straight into the destination, as named.
  if (cmd.Flat) inputs.SubFolders.assign(inputs.Files.size(), std::string());
  if (!cmd.Probe) {
    const std::string error =
        CheckNaming(naming, settings.Settings, inputs.Files, cmd.Run.ReplaceSource,
                    inputs.SubFolders, cmd.Run.SkipExisting);
    if (!error.empty()) return UsageError(io, error);
  }
  if (!cmd.LogFile.empty()) {
    if (const std::string error = CheckLogFile(cmd.LogFile, inputs.Files); !error.empty())
      return UsageError(io, error);
  }
  const bool skippedFailed = ReportSkipped(io, inputs.Skipped);
  if (inputs.Files.empty()) {
    if (cmd.Json) io.Out << "[]\n" << std::flush;
    return Failure(io, "no files to " + std::string(cmd.Probe ? "probe" : "compress"));
  }
  if (!cmd.Probe) {
    if (const std::string error = MakeFolder(naming.DestFolder); !error.empty())
      return Failure(io, error);
  }

  CatchStopSignals();
  if (!cmd.LogFile.empty()) OpenLogFile(io, cmd.LogFile);
  const int status =
      RunJobs(cmd, settings.Settings, naming, inputs, skippedFailed, programFolder, makePort, io);
  ReleaseStopSignals();
  return status;
}

}  // namespace qnb::cli
