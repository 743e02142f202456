// The "Batch Options" dialog: where results are written and how their
// names are built. Works on its own copy of the naming options; OK checks
// the choice (warnings keep the dialog open) and asks before results would
// replace their sources. Made for one use. UI thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "engine/BatchProcOptions.h"
#include "ui/DesktopHooks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;
class QSpinBox;

namespace qnb {

class TDestFolderChooser;

inline constexpr const char* kProfileNotSelected = "Compresssion profile is not selected";
inline constexpr const char* kCannotLoadFile = "Cannot load file ";
inline constexpr const char* kNoDestFolder = "Destination folder is not selected";
inline constexpr const char* kNamesWillNotDiffer = "Resulting file names will not differ";
inline constexpr const char* kOverwriteSetting = "ConfirmBatchOverwrite";
extern const char* const kOverwriteQuestion;

// Asks kOverwriteQuestion (it can be switched off, which answers Yes).
bool AskOverwrite(const TDesktopHooks& hooks, QWidget* parent, QSettings* store);

// What the dialog gets from the main window besides the options.
struct TBatchOptionsInput {
  TBatchProcOptions Options;
  QStringList ProfileNames;  // the profile list, oldest first
  QString SampleSource;      // the selected job's source; empty when none
  TSourceTags SampleTags;    // its tags
  QString FallbackFolder;    // the folder dialog's start when the box is empty
  // The file of a profile name; empty when there is none.
  std::function<QString(const QString&)> ProfilePath;
  std::function<void()> OpenHelp;
  QSettings* Store = nullptr;  // where the overwrite question's flag lives
};

class TBatchOptionsForm : public QDialog {
  Q_OBJECT

 public:
  TBatchOptionsForm(const TBatchOptionsInput& input, TDesktopHooks hooks,
                    QWidget* parent = nullptr);

  // The options the controls show.
  TBatchProcOptions Options() const;
  // The example name the dialog shows.
  QString ExampleText() const;
  // The note under a numbered example; empty when the names hold no number.
  QString NumberNote() const;
  TDestFolderChooser& Destination() const { return *dest_; }

  // "&OK": the checks in order; closes only when every one passes.
  void accept() override;
  // The overwrite question was answered Yes (or is switched off) on the
  // way to OK: results may replace their sources.
  bool ReplaceSourceAgreed() const { return replaceAgreed_; }

 private:
  QWidget* BuildDestinationGroup();
  QWidget* BuildNameGroup();
  QWidget* BuildProfileGroup();
  QWidget* BuildInterfaceGroup();
  void Load(const TBatchProcOptions& o);
  void LoadProfile(const std::string& profile);
  void UpdateNameControls();
  bool Check();
  bool OverwriteAllowed(const TBatchProcOptions& o);

  TBatchOptionsInput input_;
  TDesktopHooks hooks_;
  bool replaceAgreed_ = false;
  TDestFolderChooser* dest_ = nullptr;
  QComboBox* prefixBox_ = nullptr;
  QComboBox* suffixBox_ = nullptr;
  QLineEdit* prefixText_ = nullptr;
  QLineEdit* suffixText_ = nullptr;
  QSpinBox* prefixNumber_ = nullptr;
  QSpinBox* suffixNumber_ = nullptr;
  QList<QWidget*> prefixTextRow_, prefixNumberRow_, suffixTextRow_, suffixNumberRow_;
  QCheckBox* keepName_ = nullptr;
  QCheckBox* leadingZeros_ = nullptr;
  QSpinBox* digits_ = nullptr;
  QLabel* digitsLabel_ = nullptr;
  QLabel* example_ = nullptr;
  QLabel* numberNote_ = nullptr;
  QComboBox* profileBox_ = nullptr;
  QComboBox* interfaceBox_ = nullptr;
};

}  // namespace qnb
