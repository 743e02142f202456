#include "cli/CliDriver.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>

#include "cli/CliSignals.h"
#include "engine/CodecMap.h"

namespace qnb::cli {

namespace {

constexpr int PollIntervalMs = 100;

}  // namespace

TCliDriver::TCliDriver(const std::string& programFolder, std::unique_ptr<TEncoderPort> port)
    : engine_(lock_, programFolder, std::move(port)) {
  TWriteLock write(lock_);
  engine_.CodecMap.AddLines(DefaultCodecMapLines());
}

std::string TCliDriver::LibraryError() {
  TReadLock read(lock_);
  if (engine_.Encoder().LibrariesLoaded()) return {};
  const std::string reason = engine_.Encoder().LastError();
  return reason.empty() ? "the media libraries could not be loaded" : reason;
}

std::string TCliDriver::AddJobs(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    if (CaughtStopSignal() != 0) return {};
    try {
      engine_.AddFile(file);
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  return {};
}

void TCliDriver::Convert(const TComprParams& settings, const TBatchProcOptions& naming, int jobs,
                         int liveWidth, std::ostream& err) {
  {
    TWriteLock write(lock_);
    if (engine_.Jobs.empty()) return;  // the engine starts no run without jobs
    engine_.SetSettings(settings);
    engine_.NamingOptions = naming;
    engine_.NumbersCountByJob = true;
    engine_.ParallelTasks = jobs;
    engine_.RunTarget = -1;
    engine_.StartRequested = true;
  }
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (Poll(liveWidth, err)) loop.quit();
  });
  timer.start(PollIntervalMs);
  loop.exec();
  if (lineShown_) err << "\r\x1b[K" << std::flush;
}

bool TCliDriver::Poll(int liveWidth, std::ostream& err) {
  bool changed = false;
  bool ended = false;
  {
    TWriteLock write(lock_);
    // A request made before the run is set up would be cleared by the set-up;
    // it waits for the run to show as running.
    if (CaughtStopSignal() != 0 && engine_.Running && !stopSent_) {
      engine_.StopRequested = true;
      stopSent_ = true;
    }
    changed = engine_.StateChanged;
    engine_.StateChanged = engine_.ListChanged = false;
    ended = !engine_.StartRequested && !engine_.Running;
  }
  if (liveWidth > 0 && changed && !ended) {
    const TRunView view = View();
    if (view.Running) {
      // Cut to the terminal's width: a wrapped line could not be redrawn in place.
      const std::string line = StatusText(view) + "  " + TimeText(view);
      err << "\r" << line.substr(0, std::size_t(liveWidth)) << "\x1b[K" << std::flush;
      lineShown_ = true;
    }
  }
  return ended;
}

}  // namespace qnb::cli
