#include "cli/CliDriver.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "cli/CliSignals.h"
#include "engine/CodecMap.h"
#include "engine/RunTexts.h"

namespace qnb::cli {

namespace {

// For the live status line and the stop signal; the end of the run is
// told by the engine. A poll is one snapshot without the job rows.
constexpr int PollIntervalMs = 100;

}  // namespace

TCliDriver::TCliDriver(const std::string& programFolder, std::unique_ptr<TEncoderPort> port)
    : engine_(lock_, programFolder, std::move(port)) {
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
  const auto poll = [&] {
    if (Poll(liveWidth, err)) loop.quit();
  };
  // An end told on this thread is seen at once. One told on another thread
  // (the encoder's delivery thread, or a run refused as it was set up) waits
  // for the timer, which also keeps the status line going and sees a stop signal.
  engine_.SetOnRunEnded([&loop, &poll] {
    if (QThread::currentThread() == loop.thread()) QTimer::singleShot(0, &loop, poll);
  });
  if (!engine_.RequestStart(-1, naming, options)) {  // no jobs: the engine starts no run
    engine_.SetOnRunEnded({});
    return;
  }
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, poll);
  timer.start(PollIntervalMs);
  loop.exec();
  engine_.SetOnRunEnded({});
  if (lineShown_) err << "\r\x1b[K" << std::flush;
}

bool TCliDriver::Poll(int liveWidth, std::ostream& err) {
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
