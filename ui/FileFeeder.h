// Hands the pending names to the engine in slices, each listed by a worker
// thread through the engine's side-by-side probe, so that neither the
// window nor a running conversion waits while many files are probed. The
// names pending when a batch begins form the batch; names that arrive
// meanwhile wait for the next one. After each slice the first job the batch
// added is selected. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "ui/PendingFiles.h"

class QThread;

namespace qnb {

class TComprEngine;

class TFileFeeder : public QObject {
  Q_OBJECT

 public:
  TFileFeeder(TComprEngine& engine, QObject* parent = nullptr);
  // Waits for the slice being listed.
  ~TFileFeeder() override;

  TPendingFiles& Pending() { return pending_; }
  // Starts feeding when there are pending names.
  void Wake();
  // Drops every pending name and stops (the window without media libraries);
  // a slice being listed still ends.
  void Halt();
  bool Busy() const { return worker_ != nullptr || timer_.isActive(); }

 signals:
  // Names were handed to the engine; the file list needs a rebuild.
  void fileAdded();
  // Adding ended with this error (the media libraries are missing).
  void addFailed(const QString& reason);

 private:
  void FeedSlice();
  void SliceDone();
  void EndBatch();

  TComprEngine& engine_;
  TPendingFiles pending_;
  QTimer timer_;
  QThread* worker_ = nullptr;
  QString sliceError_;  // written by the worker, read once it finished
  int batchLeft_ = 0;
  int batchFirst_ = 0;  // job count when the batch began
  bool halted_ = false;
  bool cursorSet_ = false;
};

}  // namespace qnb
