// The " Result File Name Options " page of the main window: the destination
// ("Source" or "Other:" with the recent folders and "..."), the example name
// of the naming rule and the "..." that opens the Batch Options dialog, and
// "Name from tags" with its pattern, whose example is the selected file's.
// It shows options and reports changes; the window owns the options.
// UI thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "engine/BatchProcOptions.h"
#include "ui/widgets/DestFolderChooser.h"

class QCheckBox;
class QLabel;
class QLineEdit;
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
  // "Name from tags" and its pattern as the controls show them, into the options.
  void TakeNamePattern(TBatchProcOptions& options) const;
  // The source whose names from tags the example shows; empty: none selected.
  void SetSample(const std::string& source, const TSourceTags& tags);
  QCheckBox* FromTagsCheck() const { return fromTags_; }
  QLineEdit* PatternEdit() const { return pattern_; }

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
  // The user switched names from tags, or edited the pattern.
  void namePatternChanged();

 private:
  TDestFolderChooser* dest_ = nullptr;
  QLabel* example_ = nullptr;
  QLabel* numberNote_ = nullptr;
  QToolButton* optionsButton_ = nullptr;
  QCheckBox* fromTags_ = nullptr;
  QLineEdit* pattern_ = nullptr;
  TBatchProcOptions shown_;  // what the example is made from
  std::string sample_;
  TSourceTags sampleTags_;

  void ShowExample();
};

}  // namespace qnb
