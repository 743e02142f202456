// The " Result File Name Options " page of the main window: the destination
// ("Source" or "Other:" with the recent folders and "..."), the example name
// of the naming rule and the "..." that opens the Batch Options dialog.
// It shows options and reports changes; the window owns the options.
// UI thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "engine/BatchProcOptions.h"
#include "ui/widgets/DestFolderChooser.h"

class QLabel;
class QToolButton;

namespace qnb {

// Said beside an example name that holds a number: the example shows the
// first file's, each file gets the number of its place in the list. Empty
// when the names hold no number.
QString NumberingNote(const TBatchProcOptions& options);

class TNamingPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TNamingPanel(TDestFolderChooser::TChooseFolder chooseFolder, QWidget* parent = nullptr);

  // Where the folder dialog starts when the box shows no folder.
  void SetFallbackFolder(std::function<QString()> fallback);
  // Shows the options: the destination, the recent folders, the example.
  void ShowOptions(const TBatchProcOptions& options);
  // The destination as the controls show it, into the options.
  void TakeDestination(TBatchProcOptions& options) const;

  TDestFolderChooser& Destination() const { return *dest_; }
  QString ExampleText() const;
  // The note under a numbered example; empty when the names hold no number.
  QString NumberNote() const;
  QToolButton* OptionsButton() const { return optionsButton_; }

 signals:
  // The user changed the destination.
  void destinationChanged();
  // "...": the user asks for the Batch Options dialog.
  void optionsRequested();

 private:
  TDestFolderChooser* dest_ = nullptr;
  QLabel* example_ = nullptr;
  QLabel* numberNote_ = nullptr;
  QToolButton* optionsButton_ = nullptr;
};

}  // namespace qnb
