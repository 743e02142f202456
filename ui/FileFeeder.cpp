#include "ui/FileFeeder.h"

#include <QApplication>
#include <exception>

#include "engine/ComprEngine.h"

namespace qnb {

TFileFeeder::TFileFeeder(TComprEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TFileFeeder::FeedOne);
}

TFileFeeder::~TFileFeeder() {
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

void TFileFeeder::Wake() {
  if (halted_) {
    pending_.Clear();
    return;
  }
  if (!pending_.IsEmpty() && !timer_.isActive()) timer_.start();
}

void TFileFeeder::Halt() {
  halted_ = true;
  pending_.Clear();
  EndBatch();
  timer_.stop();
}

void TFileFeeder::FeedOne() {
  if (batchLeft_ == 0) {
    if (pending_.IsEmpty()) {
      timer_.stop();
      return;
    }
    batchLeft_ = pending_.Count();
    batchFirst_ = engine_.Snapshot(false).JobCount;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
  }
  const TPendingName name = pending_.TakeNext();
  --batchLeft_;
  QString error;
  {
    // Adding and selecting the batch's first job in one step.
    TWriteLock write(engine_.Lock);
    try {
      engine_.AddFile(name.Path.toStdString(), name.SubFolder.toStdString());
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    engine_.SelectJob(batchFirst_);
  }
  if (batchLeft_ == 0) EndBatch();
  if (!error.isEmpty()) {
    Halt();
    emit addFailed(error);
  }
  emit fileAdded();
}

void TFileFeeder::EndBatch() {
  batchLeft_ = 0;
  if (cursorSet_) QApplication::restoreOverrideCursor();
  cursorSet_ = false;
  if (pending_.IsEmpty()) timer_.stop();
}

}  // namespace qnb
