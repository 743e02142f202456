/*
 * The Preferences dialog has a General tab and a Compression Engine tab. It works on a copy of the
 * program preferences. Load fills the controls from that copy, and Prefs starts again from the
 * copy and overwrites only what the controls show, so fields without a control pass through
 * unchanged. The run check boxes are kept as pairs of a TRunOptions member pointer and a box,
 * which lets Load and Prefs handle all of them in one loop each. The e-mail and delay groups are
 * shown greyed.
 */
#include "ui/dialogs/PrefsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qnb {

namespace {

// The delay box runs from 100 to 5000 ms in steps of 100.
constexpr int kMinDelay = 100;
constexpr int kMaxDelay = 5000;
constexpr int kDelayStep = 100;

QLabel* Note(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// The widget is returned with its own type, so it can be named in the same expression that creates
// it.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TPrefsForm::TPrefsForm(const TProgramPrefs& prefs, const QStringList& profileNames,
                       std::function<void()> openHelp, QWidget* parent)
    : QDialog(parent), prefs_(prefs) {
  setWindowTitle(tr("Preferences"));
  setObjectName(QStringLiteral("PrefsForm"));
  pages_ = new QTabWidget;
  pages_->addTab(BuildGeneralPage(profileNames), tr("General"));
  pages_->addTab(BuildEnginePage(), tr("Compression Engine"));

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole)
      ->setObjectName(QStringLiteral("HelpBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // openHelp is captured by value, and an empty function is skipped.
  connect(buttons, &QDialogButtonBox::helpRequested, this, [openHelp] {
    if (openHelp) openHelp();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
  // Load runs after both pages exist, because it sets controls on each of them.
  Load(prefs_);
}

QWidget* TPrefsForm::BuildGeneralPage(const QStringList& profileNames) {
  auto* params = new QGroupBox(tr(" Default Compression &Parameters "));
  defaultsButton_ = Named(new QRadioButton(tr("Reset to program default values")), "DefaultsBtn");
  lastProfileButton_ =
      Named(new QRadioButton(tr("Load the most recently used profile")), "LastProfileBtn");
  namedProfileButton_ =
      Named(new QRadioButton(tr("Load the following compression profile:")), "NamedProfileBtn");
  auto* choice = new QButtonGroup(params);
  // The group makes the three buttons exclusive. Each toggle re-evaluates whether the profile box
  // may be used.
  for (QRadioButton* b : {defaultsButton_, lastProfileButton_, namedProfileButton_}) {
    choice->addButton(b);
    connect(b, &QRadioButton::toggled, this, &TPrefsForm::EnableProfileBox);
  }
  profileBox_ = Named(new QComboBox, "DefProfileCombo");
  // Index 0 is a prompt, not a profile. Load and Prefs treat only indexes above 0 as a chosen
  // profile.
  profileBox_->addItem(tr("Choose a name of profile from the list..."));
  profileBox_->addItems(profileNames);
  auto* paramsLayout = new QVBoxLayout(params);
  paramsLayout->addWidget(defaultsButton_);
  paramsLayout->addWidget(lastProfileButton_);
  paramsLayout->addWidget(namedProfileButton_);
  auto* boxRow = new QHBoxLayout;
  boxRow->addSpacing(20);
  boxRow->addWidget(profileBox_, 1);
  paramsLayout->addLayout(boxRow);

  // Shown as they are; nothing here sends mail.
  auto* email = Named(new QGroupBox(tr(" E-&mail ")), "EmailGroup");
  emailBox_ = Named(new QComboBox, "EmailCombo");
  // The item index is what is stored as EmailMethod.
  emailBox_->addItems({QStringLiteral("MAPI"), QStringLiteral("MIME EML"),
                       QStringLiteral("MIME MSG"), QStringLiteral("MAILTO")});
  auto* emailLayout = new QFormLayout(email);
  emailLayout->addRow(Note(tr("Determines the method to create e-mails with attached images.")));
  emailLayout->addRow(tr("Method:"), emailBox_);
  email->setEnabled(false);

  auto* window = new QGroupBox(tr(" Main &Window "));
  saveSize_ = Named(new QCheckBox(tr("Save window size")), "SaveSizeCheck");
  savePos_ = Named(new QCheckBox(tr("Save window position")), "SavePosCheck");
  saveToolbars_ = Named(new QCheckBox(tr("Save toolbar positions")), "SaveToolbarsCheck");
  auto* windowLayout = new QVBoxLayout(window);
  for (QCheckBox* c : {saveSize_, savePos_, saveToolbars_}) windowLayout->addWidget(c);

  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(params);
  layout->addWidget(email);
  layout->addWidget(window);
  layout->addStretch();
  return page;
}

QWidget* TPrefsForm::BuildEnginePage() {
  // Shown as it is; settings reach the engine at once.
  auto* delay = Named(new QGroupBox(tr(" Delay ")), "DelayGroup");
  delay_ = Named(new QSpinBox, "DelayEdit");
  delay_->setRange(kMinDelay, kMaxDelay);
  delay_->setSingleStep(kDelayStep);
  auto* delayLayout = new QFormLayout(delay);
  delayLayout->addRow(
      Note(tr("You can change the time interval to start applying of changed "
              "parameters (in automatic mode). ")));
  delayLayout->addRow(tr("Interval, msec (1 sec = 1000 msec) :"), delay_);
  delay->setEnabled(false);

  auto* priority = new QGroupBox(tr(" Priority "));
  priorityBox_ = Named(new QComboBox, "PriorityCombo");
  // Load compares the index with epLowest to epHighest, and Prefs stores the index directly, so
  // the item order must follow those values.
  priorityBox_->addItems({tr("Lowest"), tr("Low"), tr("Normal"), tr("High"), tr("Highest")});
  auto* priorityLayout = new QVBoxLayout(priority);
  priorityLayout->addWidget(
      Note(tr("Determines the compression engine's priority relative to other processes in the "
              "system. The system uses this value to schedule CPU cycles.")));
  auto* row = new QHBoxLayout;
  row->addWidget(priorityBox_);
  row->addStretch();
  priorityLayout->addLayout(row);

  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(delay);
  layout->addWidget(priority);
  layout->addWidget(BuildRunsGroup());
  layout->addStretch();
  return page;
}

QWidget* TPrefsForm::BuildRunsGroup() {
  auto* runs = Named(new QGroupBox(tr(" Conversions ")), "RunsGroup");
  parallel_ = Named(new QSpinBox, "ParallelEdit");
  // A stored count above the core count is clamped by the spin box to ProcessorCores().
  parallel_->setRange(1, ProcessorCores());
  auto* layout = new QFormLayout(runs);
  layout->addRow(tr("Conversions at once:"), parallel_);
  // Each call adds a box and records which TRunOptions flag it stands for. A box added this way is
  // loaded and saved without further code.
  const auto check = [&](bool TRunOptions::*choice, const QString& text, const char* name) {
    auto* box = Named(new QCheckBox(text), name);
    runChecks_.emplace_back(choice, box);
    layout->addRow(box);
  };
  check(&TRunOptions::CheckResults, tr("Check every result by decoding it"), "CheckResultsCheck");
  check(&TRunOptions::KeepOnlySmaller, tr("Keep only results smaller than the source"),
        "KeepSmallerCheck");
  check(&TRunOptions::SkipExisting, tr("Skip files whose result already exists"),
        "SkipExistingCheck");
  return runs;
}

void TPrefsForm::Load(const TProgramPrefs& p) {
  saveSize_->setChecked(p.SaveWindowSize);
  savePos_->setChecked(p.SaveWindowPos);
  saveToolbars_->setChecked(p.SaveToolbarsPos);
  emailBox_->setCurrentIndex(
      p.EmailMethod >= 0 && p.EmailMethod < emailBox_->count() ? p.EmailMethod : -1);
  profileBox_->setCurrentIndex(0);
  switch (p.InitComprParams) {
    case ipLastProfile:
      lastProfileButton_->setChecked(true);
      break;
    case ipNamedProfile: {
      namedProfileButton_->setChecked(true);
      // If the stored name is no longer listed, no item is selected. Unless the user picks one,
      // Prefs then saves ipDefaults, since neither the named-profile test nor the last-profile
      // button applies.
      const int entry = profileBox_->findText(p.NameDefProfile, Qt::MatchExactly);
      profileBox_->setCurrentIndex(entry > 0 ? entry : -1);
      break;
    }
    default:
      defaultsButton_->setChecked(true);
      break;
  }
  // This is called directly, so the box's enabled state is right even when no toggled signal was
  // fired.
  EnableProfileBox();
  priorityBox_->setCurrentIndex(
      p.ComprPriority >= epLowest && p.ComprPriority <= epHighest ? p.ComprPriority : epNormal);
  // A stored delay outside 100 to 5000 is clamped by the spin box.
  delay_->setValue(p.ComprDelay);
  parallel_->setValue(p.Run.ParallelTasks);
  // Each box is set from the member its pointer selects in p.Run.
  for (const auto& [choice, box] : runChecks_) box->setChecked(p.Run.*choice);
}

void TPrefsForm::EnableProfileBox() { profileBox_->setEnabled(namedProfileButton_->isChecked()); }

TProgramPrefs TPrefsForm::Prefs() const {
  // Starting from the copy keeps the fields this dialog has no control for.
  TProgramPrefs p = prefs_;
  p.SaveWindowSize = saveSize_->isChecked();
  p.SaveWindowPos = savePos_->isChecked();
  p.SaveToolbarsPos = saveToolbars_->isChecked();
  if (emailBox_->currentIndex() >= 0) p.EmailMethod = emailBox_->currentIndex();
  if (namedProfileButton_->isChecked() && profileBox_->currentIndex() > 0) {
    p.InitComprParams = ipNamedProfile;
    // The profile name is cut to kMaxProfileNameChars characters.
    p.NameDefProfile = profileBox_->currentText().left(kMaxProfileNameChars);
  } else {
    // A named-profile choice without a real entry falls back to ipDefaults.
    p.InitComprParams = lastProfileButton_->isChecked() ? ipLastProfile : ipDefaults;
  }
  p.ComprPriority = priorityBox_->currentIndex();
  p.ComprDelay = delay_->value();
  p.Run.ParallelTasks = parallel_->value();
  for (const auto& [choice, box] : runChecks_) p.Run.*choice = box->isChecked();
  return p;
}

}  // namespace qnb
