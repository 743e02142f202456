#include "cli/CliDriver.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <algorithm>
#include <exception>

#include "cli/CliSignals.h"
#include "common/ChangeRelay.h"
#include "engine/CodecMap.h"
#include "engine/RunTexts.h"

namespace qnb::cli {

namespace {

// The live status line follows the engine's changes at most this often.
constexpr int RefreshIntervalMs = 100;

}  // namespace

TCliDriver::TCliDriver(const std::string& programFolder, std::unique_ptr<TEncoderPort> port)
    : engine_(programFolder, std::move(port)) {
  engine_.SetCodecMap(DefaultCodecMapLines());
}

std::string TCliDriver::LibraryError() { return engine_.LibraryError(); }

std::string TCliDriver::AddJobs(const std::vector<std::string>& files,
                                const std::vector<std::string>& subFolders, int threads) {
  // In slices, so that Ctrl+C is seen between them.
  constexpr std::size_t kSlice = 64;
  engine_.SetProbeThreads(threads);
  engine_.ReserveJobs(files.size());
  for (std::size_t first = 0; first < files.size(); first += kSlice) {
    if (CaughtStopSignal() != 0) return {};
    const auto begin = files.begin() + std::ptrdiff_t(first);
    const auto end = files.begin() + std::ptrdiff_t(std::min(first + kSlice, files.size()));
    try {
      std::vector<std::string> subs;
      for (std::size_t i = first; i < first + kSlice && i < subFolders.size(); ++i)
        subs.push_back(subFolders[i]);
      engine_.AddFiles({begin, end}, subs);
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  return {};
}

void TCliDriver::Convert(const TComprParams& settings, const TBatchProcOptions& naming,
                         const TRunOptions& given, int liveWidth, std::ostream& err) {
  engine_.ApplySettings(settings);
  TRunOptions options = given;
  options.NumbersCountByJob = true;
  QEventLoop loop;
  TChangeRelay changes(RefreshIntervalMs, [&] {
    if (Refresh(liveWidth, err)) loop.quit();
  });
  engine_.SetOnChanged([&changes](bool runEnded) { changes.Tell(runEnded); });
  QSocketNotifier stopSignal(StopSignalFd(), QSocketNotifier::Read);
  stopSignal.setEnabled(StopSignalFd() >= 0);
  QObject::connect(&stopSignal, &QSocketNotifier::activated, &loop, [&changes] {
    DrainStopSignalFd();
    changes.Tell(true);
  });
  if (engine_.RequestStart(-1, naming, options)) {  // no jobs: the engine starts no run
    changes.Tell();                                 // a signal caught before the request
    loop.exec();
  }
  engine_.SetOnChanged({});
  if (lineShown_) err << "\r\x1b[K" << std::flush;
}

bool TCliDriver::Refresh(int liveWidth, std::ostream& err) {
  // A stop asked before the run is set up would be cleared by the set-up;
  // RequestStop refuses it until the run shows as running.
  if (CaughtStopSignal() != 0 && !stopSent_) stopSent_ = engine_.RequestStop();
  const TEngineNotice notice = engine_.TakeNotifications();
  const TEngineSnapshot view = engine_.Snapshot(false);
  const bool ended = !view.StartPending && !view.Running;
  if (liveWidth > 0 && notice.StateChanged && view.Running) {
    // Cut to the terminal's width: a wrapped line could not be redrawn in place.
    const std::string line = RunningStatusText(view) + "  " + RunTimeText(view);
    err << "\r" << line.substr(0, std::size_t(liveWidth)) << "\x1b[K" << std::flush;
    lineShown_ = true;
  }
  return ended;
}

}  // namespace qnb::cli
