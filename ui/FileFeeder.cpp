#include "ui/FileFeeder.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/ComprEngine.h"

namespace qnb {

namespace {
// Names per slice: the list and the status show progress between slices.
constexpr int kSliceNames = 32;
}  // namespace

TFileFeeder::TFileFeeder(TComprEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TFileFeeder::FeedSlice);
}

TFileFeeder::~TFileFeeder() {
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

void TFileFeeder::Wake() {
  if (halted_) {
    pending_.Clear();
    return;
  }
  if (!pending_.IsEmpty() && !worker_ && !timer_.isActive()) timer_.start();
}

void TFileFeeder::Halt() {
  halted_ = true;
  pending_.Clear();
  timer_.stop();
  if (!worker_) EndBatch();
}

void TFileFeeder::FeedSlice() {
  if (worker_ || halted_) return;
  if (batchLeft_ == 0) {
    if (pending_.IsEmpty()) return;
    batchLeft_ = pending_.Count();
    batchFirst_ = engine_.Snapshot(false).JobCount;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  std::vector<std::string> paths, subFolders;
  for (int n = std::min(batchLeft_, kSliceNames); n > 0 && !pending_.IsEmpty(); --n) {
    const TPendingName name = pending_.TakeNext();
    paths.push_back(name.Path.toStdString());
    subFolders.push_back(name.SubFolder.toStdString());
    --batchLeft_;
  }
  sliceError_.clear();
  worker_ = QThread::create(
      [this, paths = std::move(paths), subFolders = std::move(subFolders), select = batchFirst_] {
        try {
          engine_.AddFilesAndSelect(paths, subFolders, select);
        } catch (const std::exception& e) {
          sliceError_ = QString::fromUtf8(e.what());
        }
      });
  connect(worker_, &QThread::finished, this, &TFileFeeder::SliceDone);
  worker_->start();
}

void TFileFeeder::SliceDone() {
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  if (batchLeft_ == 0 || pending_.IsEmpty()) EndBatch();
  if (!sliceError_.isEmpty()) {
    Halt();
    emit addFailed(sliceError_);
  } else if (!halted_ && !pending_.IsEmpty()) {
    timer_.start();
  }
  emit fileAdded();
}

void TFileFeeder::EndBatch() {
  batchLeft_ = 0;
  if (cursorSet_) QApplication::restoreOverrideCursor();
  cursorSet_ = false;
}

}  // namespace qnb
