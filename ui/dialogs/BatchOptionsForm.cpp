/*
 * The Batch Options dialog reads its controls from and back into a batch options record. The
 * constructor builds four groups and then loads the given options. Every change to a naming
 * control reruns UpdateNameControls, which enables the matching rows and refreshes the example
 * name and the numbering note. Options reads the controls back but keeps the tag-naming fields
 * from the input. OK runs Check, whose tests go in a fixed order. Only the last test asks the
 * overwrite question, and replaceAgreed_ keeps its answer.
 */
#include "ui/dialogs/BatchOptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/CommLib.h"
#include "ui/InfoCBox.h"
#include "ui/MessageBoxes.h"
#include "ui/panels/NamingPanel.h"
#include "ui/widgets/DestFolderChooser.h"

namespace qnb {

const char* const kOverwriteQuestion =
    "Source and resulting file names are identical. This may cause: \r\n\r\n1     Source files "
    "will be replaced by processed files. The size, quality, or other values of original files "
    "may be lost\r\n2     The destination folder will contain processed files mixed amid source "
    "files\r\n\r\nWould you like to proceed?";

namespace {

// This is the upper bound of both start-number spin boxes, which start at 0 and default to 1.
constexpr int kMaxStartNumber = 32767;
// The digit spin box runs from kMinDigits to kMaxDigits and starts at 4.
constexpr int kMinDigits = 2;
constexpr int kMaxDigits = 8;

// UpdateNameControls compares the item index with npText and npNumber, and Options stores it as
// the part's type. The item order must therefore follow those values.
QComboBox* NamePartBox(const char* name) {
  auto* box = new QComboBox;
  box->setObjectName(QLatin1String(name));
  box->addItems({QObject::tr("(none)"), QObject::tr("Textual"), QObject::tr("Numeral")});
  return box;
}

QSpinBox* NumberBox(const char* name, int low, int high, int value) {
  auto* box = new QSpinBox;
  box->setObjectName(QLatin1String(name));
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

// The label's & mnemonic moves the focus to buddy.
QLabel* Buddy(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

// Only a forward slash counts. A profile string without one is taken as a listed profile name, and
// one with a slash is taken as a file path, both in LoadProfile and in Check.
bool HasFolderPart(const std::string& path) { return path.find('/') != std::string::npos; }

}  // namespace

TBatchOptionsForm::TBatchOptionsForm(const TBatchOptionsInput& input, TDesktopHooks hooks,
                                     QWidget* parent)
    : QDialog(parent), input_(input), hooks_(std::move(hooks)) {
  setWindowTitle(tr("Batch Options"));
  setObjectName(QStringLiteral("BatchOptionsForm"));

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBtn"));
  QPushButton* help = buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("HelpBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TBatchOptionsForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TBatchOptionsForm::reject);
  // OpenHelp may be empty, so it is called only when it is set.
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
    if (input_.OpenHelp) input_.OpenHelp();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildDestinationGroup());
  layout->addWidget(BuildNameGroup());
  layout->addWidget(BuildProfileGroup());
  layout->addWidget(BuildInterfaceGroup());
  layout->addWidget(buttons);
  // Load comes last because it sets every control, and the signals it fires run
  // UpdateNameControls. That method reads dest_, profileBox_ and interfaceBox_ through Options, so
  // every group must be built first.
  Load(input_.Options);
}

QWidget* TBatchOptionsForm::BuildDestinationGroup() {
  auto* group = new QGroupBox(tr(" Destination Folder "));
  dest_ = new TDestFolderChooser(hooks_.chooseFolder, group);
  // The fallback folder is read each time it is asked for, from the dialog's own copy of the
  // input.
  dest_->SetFallbackFolder([this] { return input_.FallbackFolder; });
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(dest_);
  return group;
}

QWidget* TBatchOptionsForm::BuildNameGroup() {
  auto* group = new QGroupBox(tr(" Resulting File Name "));
  prefixBox_ = NamePartBox("PrefixCombo");
  suffixBox_ = NamePartBox("SuffixCombo");
  prefixText_ = new QLineEdit;
  prefixText_->setObjectName(QStringLiteral("PrefixTextEdit"));
  suffixText_ = new QLineEdit;
  suffixText_->setObjectName(QStringLiteral("SuffixTextEdit"));
  prefixNumber_ = NumberBox("PrefixInitNEdit", 0, kMaxStartNumber, 1);
  suffixNumber_ = NumberBox("SuffixInitNEdit", 0, kMaxStartNumber, 1);
  keepName_ = new QCheckBox(tr("Contains original file &name (between prefix and suffix)"));
  keepName_->setObjectName(QStringLiteral("OrigFNameCheckBox"));
  leadingZeros_ = new QCheckBox(tr("Enable leading &zeroes in numeral format of "));
  leadingZeros_->setObjectName(QStringLiteral("LeadZerCheckBox"));
  digits_ = NumberBox("NumDigEdit", kMinDigits, kMaxDigits, 4);
  digitsLabel_ = new QLabel(tr("digits."));
  example_ = new QLabel;
  example_->setObjectName(QStringLiteral("ExampleResText"));
  example_->setTextFormat(Qt::PlainText);

  auto* grid = new QGridLayout;
  // Each row places a caption, a part box, and the text and number fields with their labels. It
  // also fills textRow and numberRow, so that UpdateNameControls enables each label together with
  // its field.
  const auto addRow = [&](int row, const QString& caption, QComboBox* box, QLineEdit* text,
                          QSpinBox* number, QList<QWidget*>& textRow, QList<QWidget*>& numberRow) {
    QLabel* textLabel = Buddy(tr("&Text:"), text);
    QLabel* numberLabel = Buddy(tr("&Initial #:"), number);
    grid->addWidget(Buddy(caption, box), row, 0);
    grid->addWidget(box, row, 1);
    grid->addWidget(textLabel, row, 2);
    grid->addWidget(text, row, 3);
    grid->addWidget(numberLabel, row, 4);
    grid->addWidget(number, row, 5);
    textRow = {textLabel, text};
    numberRow = {numberLabel, number};
  };
  addRow(0, tr("&Prefix:"), prefixBox_, prefixText_, prefixNumber_, prefixTextRow_,
         prefixNumberRow_);
  addRow(1, tr("&Suffix:"), suffixBox_, suffixText_, suffixNumber_, suffixTextRow_,
         suffixNumberRow_);
  grid->setColumnStretch(3, 1);

  auto* zeros = new QHBoxLayout;
  zeros->addWidget(leadingZeros_);
  zeros->addWidget(digits_);
  zeros->addWidget(digitsLabel_);
  zeros->addStretch();
  auto* exampleRow = new QHBoxLayout;
  auto* source = new QLabel(QStringLiteral("filename"));
  source->setObjectName(QStringLiteral("ExampleSrcText"));
  exampleRow->addWidget(new QLabel(tr("Example:")));
  exampleRow->addWidget(source);
  exampleRow->addWidget(new QLabel(QStringLiteral("-->")));
  exampleRow->addWidget(example_, 1);
  numberNote_ = new QLabel;
  numberNote_->setObjectName(QStringLiteral("NumberingNote"));

  auto* layout = new QVBoxLayout(group);
  layout->addLayout(grid);
  layout->addWidget(keepName_);
  layout->addLayout(zeros);
  layout->addLayout(exampleRow);
  layout->addWidget(numberNote_);

  // Every edit of a part, text, number or check box reruns UpdateNameControls, so the example
  // always matches the controls.
  for (QComboBox* box : {prefixBox_, suffixBox_})
    connect(box, &QComboBox::currentIndexChanged, this, &TBatchOptionsForm::UpdateNameControls);
  for (QLineEdit* edit : {prefixText_, suffixText_})
    connect(edit, &QLineEdit::textChanged, this, &TBatchOptionsForm::UpdateNameControls);
  for (QSpinBox* box : {prefixNumber_, suffixNumber_, digits_})
    connect(box, &QSpinBox::valueChanged, this, &TBatchOptionsForm::UpdateNameControls);
  for (QCheckBox* check : {keepName_, leadingZeros_})
    connect(check, &QCheckBox::toggled, this, &TBatchOptionsForm::UpdateNameControls);
  return group;
}

QWidget* TBatchOptionsForm::BuildProfileGroup() {
  auto* group = new QGroupBox(tr(" Profile "));
  profileBox_ = new QComboBox;
  profileBox_->setObjectName(QStringLiteral("ProfileCombo"));
  profileBox_->addItem(tr("Use the current profile set in the main window"));
  // Index 0 is the fixed "current profile" entry, so listed profiles start at 1. Options turns
  // index 0 into an empty Profile.
  profileBox_->addItems(input_.ProfileNames);
  profileBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* select = new QToolButton;
  select->setObjectName(QStringLiteral("SelectProfileBtn"));
  select->setText(QStringLiteral("..."));
  auto* layout = new QHBoxLayout(group);
  layout->addWidget(profileBox_);
  layout->addWidget(select);
  layout->addStretch();
  // Shown as they are; a batch runs with the main window's settings.
  group->setEnabled(false);
  return group;
}

QWidget* TBatchOptionsForm::BuildInterfaceGroup() {
  auto* group = new QGroupBox(tr(" Interface "));
  interfaceBox_ = new QComboBox;
  interfaceBox_->setObjectName(QStringLiteral("InterfaceCombo"));
  interfaceBox_->addItems({tr("User-interface mode, display an animated progress bar"),
                           tr("No user interaction, minimize the main window while processing")});
  interfaceBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(interfaceBox_, &QComboBox::currentIndexChanged, this,
          [this] { interfaceBox_->setToolTip(interfaceBox_->currentText()); });
  auto* layout = new QHBoxLayout(group);
  layout->addWidget(interfaceBox_);
  layout->addStretch();
  group->setEnabled(false);
  return group;
}

void TBatchOptionsForm::Load(const TBatchProcOptions& o) {
  dest_->Load(o.DestFolder, o.DestFolderList);
  LoadProfile(o.Profile);
  keepName_->setChecked(o.KeepSourceName);
  // A stored type beyond npNumber is shown as (none) rather than as an index the box does not
  // have.
  prefixBox_->setCurrentIndex(o.PrefixType <= npNumber ? int(o.PrefixType) : int(npNone));
  suffixBox_->setCurrentIndex(o.SuffixType <= npNumber ? int(o.SuffixType) : int(npNone));
  prefixText_->setText(QString::fromStdString(o.PrefixText));
  suffixText_->setText(QString::fromStdString(o.SuffixText));
  // A start number of 0 or less keeps the box's default of 1, even though the box itself allows 0.
  if (o.PrefixStartNumber > 0) prefixNumber_->setValue(o.PrefixStartNumber);
  if (o.SuffixStartNumber > 0) suffixNumber_->setValue(o.SuffixStartNumber);
  leadingZeros_->setChecked(o.LeadingZeros);
  // A digit count of 0 or less keeps 4. A count above kMaxDigits is clamped to it by the spin box.
  if (o.NumberDigits > 0) digits_->setValue(o.NumberDigits);
  // An unknown UI mode falls back to the first mode.
  interfaceBox_->setCurrentIndex(o.UIMode < interfaceBox_->count() ? o.UIMode : 0);
  interfaceBox_->setToolTip(interfaceBox_->currentText());
  UpdateNameControls();
}

void TBatchOptionsForm::LoadProfile(const std::string& profile) {
  // The profile starts on the "current profile" entry, so an empty, unlisted or missing profile
  // ends up there.
  profileBox_->setCurrentIndex(0);
  if (profile.empty()) return;
  // Listed entries hold names without their extension, so a stored "name.ext" matches the entry
  // "name" exactly and with matching case. A match at index 0 is the fixed entry, so only indexes
  // above 0 count.
  const int listed = profileBox_->findText(NameWithoutExt(QString::fromStdString(profile)),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (listed > 0) {
    profileBox_->setCurrentIndex(listed);
  } else if (HasFolderPart(profile) && QFileInfo(QString::fromStdString(profile)).isFile()) {
    // A profile file elsewhere; one that is gone is forgotten, or OK could
    // never pass with the group greyed.
    profileBox_->insertItem(1, QString::fromStdString(profile));
    // The path goes in right after the fixed entry. Options then returns the full path, and Check
    // tests it as a file because it holds a slash.
    profileBox_->setCurrentIndex(1);
  }
}

// For example, with prefix Textual and suffix Numeral, only the prefix text row and the suffix
// number row are enabled. The leading-zeros box is enabled because one part is numbered, and the
// digit count is enabled only while that box is also checked.
void TBatchOptionsForm::UpdateNameControls() {
  const auto enable = [](const QList<QWidget*>& row, bool on) {
    for (QWidget* w : row) w->setEnabled(on);
  };
  const int prefix = prefixBox_->currentIndex();
  const int suffix = suffixBox_->currentIndex();
  enable(prefixTextRow_, prefix == npText);
  enable(prefixNumberRow_, prefix == npNumber);
  enable(suffixTextRow_, suffix == npText);
  enable(suffixNumberRow_, suffix == npNumber);
  leadingZeros_->setEnabled(prefix == npNumber || suffix == npNumber);
  const bool digits = leadingZeros_->isEnabled() && leadingZeros_->isChecked();
  digits_->setEnabled(digits);
  digitsLabel_->setEnabled(digits);
  example_->setText(ExampleText());
  // The note is built from the full options, tag naming included, while the example leaves tag
  // naming out. The label is hidden when the note is empty, so no blank line is left.
  numberNote_->setText(NumberingNote(Options()));
  numberNote_->setVisible(!numberNote_->text().isEmpty());
}

TBatchProcOptions TBatchOptionsForm::Options() const {
  TBatchProcOptions o;
  // An empty DestFolder stands for not choosing another folder. A chosen folder always gets a
  // trailing slash.
  o.DestFolder =
      dest_->OtherChosen() ? WithTrailingSlash(dest_->ShownFolder()).toStdString() : std::string();
  o.DestFolderList = FolderListText(dest_->Folders());
  o.Profile = profileBox_->currentIndex() > 0 ? profileBox_->currentText().toStdString() : "";
  o.KeepSourceName = keepName_->isChecked();
  // A combo box with no current item reports -1. Clamping it to 0 stops the uint8 cast from
  // turning it into 255.
  o.PrefixType = std::uint8_t(std::max(0, prefixBox_->currentIndex()));
  o.SuffixType = std::uint8_t(std::max(0, suffixBox_->currentIndex()));
  o.PrefixText = prefixText_->text().toStdString();
  o.SuffixText = suffixText_->text().toStdString();
  o.PrefixStartNumber = prefixNumber_->value();
  o.SuffixStartNumber = suffixNumber_->value();
  o.LeadingZeros = leadingZeros_->isChecked();
  o.NumberDigits = digits_->value();
  o.UIMode = std::uint8_t(std::max(0, interfaceBox_->currentIndex()));
  // Names from tags are chosen on the main window's page; kept as they came.
  o.NameFromTags = input_.Options.NameFromTags;
  o.NamePattern = input_.Options.NamePattern;
  return o;
}

QString TBatchOptionsForm::NumberNote() const {
  // A hidden note reads as empty, as NumberNote's callers expect for names without numbers.
  return numberNote_->isHidden() ? QString() : numberNote_->text();
}

QString TBatchOptionsForm::ExampleText() const {
  // The example of the rule the dialog edits, also while names come from tags.
  TBatchProcOptions rule = Options();
  rule.NameFromTags = false;
  return QString::fromStdString(ExampleResultName(rule));
}

void TBatchOptionsForm::accept() {
  // When Check fails, the dialog stays open and the user can correct the choice.
  if (Check()) QDialog::accept();
}

// The tests run in order and the first failure warns and returns false. They check that a profile
// is selected, that the profile exists, that a destination is chosen, that the names will differ,
// and finally the overwrite question.
bool TBatchOptionsForm::Check() {
  const TBatchProcOptions o = Options();
  const auto refuse = [this](const QString& text) {
    hooks_.showWarning(this, text);
    return false;
  };
  if (profileBox_->currentIndex() < 0) return refuse(QLatin1String(kProfileNotSelected));
  if (!o.Profile.empty()) {
    const QString profile = QString::fromStdString(o.Profile);
    // A path is looked up on disk and a plain name through ProfilePath. Without ProfilePath, a
    // named profile counts as missing.
    const bool exists = HasFolderPart(o.Profile)
                            ? QFileInfo(profile).isFile()
                            : input_.ProfilePath && !input_.ProfilePath(profile).isEmpty();
    if (!exists) return refuse(QLatin1String(kCannotLoadFile) + profile);
  }
  // Choosing another folder but leaving its box empty gives no destination at all.
  if (dest_->OtherChosen() && dest_->ShownFolder().isEmpty())
    return refuse(QLatin1String(kNoDestFolder));
  // The dialog stays open after this warning whatever the overwrite
  // question would answer, so that question is not asked then.
  if (NamesWillNotDiffer(o)) return refuse(QLatin1String(kNamesWillNotDiffer));
  return OverwriteAllowed(o);
}

bool TBatchOptionsForm::OverwriteAllowed(const TBatchProcOptions& o) {
  // The flag is reset on each attempt, so it is true only when this attempt asked the question and
  // got Yes, or found the question switched off. When results cannot replace their sources, the
  // flag stays false.
  replaceAgreed_ = false;
  // The test uses the selected job's source and tags as a sample of what the naming rule would
  // produce.
  if (!ResultOverwritesSource(input_.SampleSource.toStdString(), o, input_.SampleTags)) return true;
  replaceAgreed_ = AskOverwrite(hooks_, this, input_.Store);
  return replaceAgreed_;
}

bool AskOverwrite(const TDesktopHooks& hooks, QWidget* parent, QSettings* store) {
  // The box's switch-off flag lives in store under kOverwriteSetting.
  const int answer = hooks.showInfoBox(parent, QString::fromLatin1(kOverwriteQuestion), store,
                                       ibYesNo, QLatin1String(kOverwriteSetting));
  // A box the user switched off answers as Yes.
  return answer == irYes || answer == irNotShown;
}

}  // namespace qnb
