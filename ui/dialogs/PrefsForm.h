// The "Preferences" dialog: the settings a start begins with, the window's
// stored placement, the engine's priority and how runs go (conversions at
// once, the result check, smaller results only, skipping current results),
// on two pages. Works on a copy
// of the program preferences; made for one use. UI thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "ui/settings/ProgramPrefs.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace qnb {

class TPrefsForm : public QDialog {
  Q_OBJECT

 public:
  // profileNames: the profile list, oldest first.
  TPrefsForm(const TProgramPrefs& prefs, const QStringList& profileNames,
             std::function<void()> openHelp, QWidget* parent = nullptr);

  // The preferences as the controls set them (meaningful after OK).
  TProgramPrefs Prefs() const;

  QTabWidget* Pages() const { return pages_; }

 private:
  QWidget* BuildGeneralPage(const QStringList& profileNames);
  QWidget* BuildEnginePage();
  QWidget* BuildRunsGroup();
  void Load(const TProgramPrefs& p);
  void EnableProfileBox();

  TProgramPrefs prefs_;
  QTabWidget* pages_ = nullptr;
  QRadioButton* defaultsButton_ = nullptr;
  QRadioButton* lastProfileButton_ = nullptr;
  QRadioButton* namedProfileButton_ = nullptr;
  QComboBox* profileBox_ = nullptr;
  QComboBox* emailBox_ = nullptr;
  QCheckBox* saveSize_ = nullptr;
  QCheckBox* savePos_ = nullptr;
  QCheckBox* saveToolbars_ = nullptr;
  QSpinBox* delay_ = nullptr;
  QComboBox* priorityBox_ = nullptr;
  QSpinBox* parallel_ = nullptr;
  // The run choices' check boxes, each with the choice it shows.
  std::vector<std::pair<bool TRunOptions::*, QCheckBox*>> runChecks_;
};

}  // namespace qnb
