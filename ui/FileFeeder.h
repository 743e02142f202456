// Hands the pending names to the engine, one per turn of the event loop so
// that the window stays responsive while many files are added and probed.
// The names pending when a batch begins form the batch; names that arrive
// meanwhile wait for the next one. After each name the first job the batch
// added is selected. UI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include "ui/PendingFiles.h"

namespace qnb {

class TComprEngine;

class TFileFeeder : public QObject {
  Q_OBJECT

 public:
  TFileFeeder(TComprEngine& engine, QObject* parent = nullptr);
  ~TFileFeeder() override;

  TPendingFiles& Pending() { return pending_; }
  // Starts feeding when there are pending names.
  void Wake();
  // Drops every pending name and stops (the window without media libraries).
  void Halt();
  bool Busy() const { return timer_.isActive(); }

 signals:
  // A name was handed to the engine; the file list needs a rebuild.
  void fileAdded();
  // Adding ended with this error (the media libraries are missing).
  void addFailed(const QString& reason);

 private:
  void FeedOne();
  void EndBatch();

  TComprEngine& engine_;
  TPendingFiles pending_;
  QTimer timer_;
  int batchLeft_ = 0;
  int batchFirst_ = 0;  // job count when the batch began
  bool halted_ = false;
  bool cursorSet_ = false;
};

}  // namespace qnb
