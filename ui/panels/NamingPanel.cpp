#include "ui/panels/NamingPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qnb {

namespace {

// A one-line label that shows a text too long for it with "..." in the
// middle (a path's both ends tell most); text() stays the whole text.
class TElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), 0, -margin(), 0);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
  }
};

}  // namespace

QString NumberingNote(const TBatchProcOptions& options) {
  const bool numbered = options.PrefixType == npNumber || options.SuffixType == npNumber;
  return numbered ? QStringLiteral("(numbered by position in the list)") : QString();
}

TNamingPanel::TNamingPanel(TDestFolderChooser::TChooseFolder chooseFolder, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("NamingPanel"));
  dest_ = new TDestFolderChooser(std::move(chooseFolder), this);
  dest_->SetRevertWhenEmpty(true);
  example_ = new TElidingLabel(this);
  example_->setObjectName(QStringLiteral("ExampleResText"));
  example_->setTextFormat(Qt::PlainText);
  example_->setFrameShape(QFrame::StyledPanel);
  example_->setFrameShadow(QFrame::Sunken);
  example_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  numberNote_ = new QLabel(this);
  numberNote_->setObjectName(QStringLiteral("NumberingNote"));
  numberNote_->hide();
  optionsButton_ = new QToolButton(this);
  optionsButton_->setObjectName(QStringLiteral("ResFileNameBtn"));
  optionsButton_->setText(QStringLiteral("..."));
  optionsButton_->setToolTip(tr("Change file name modification options"));

  fromTags_ = new QCheckBox(tr("Name from &tags:"), this);
  fromTags_->setObjectName(QStringLiteral("NameFromTagsCheck"));
  fromTags_->setToolTip(tr("Result names and sub-folders from the sources' tags"));
  pattern_ = new QLineEdit(this);
  pattern_->setObjectName(QStringLiteral("NamePatternEdit"));
  pattern_->setToolTip(
      tr("Fields: {artist} {albumartist} {album} {title} {track} {disc} {year} {genre} "
         "{name} {ext}; \"/\" makes sub-folders under the destination"));

  auto* folderCaption = new QLabel(tr("&Destination folder:"), this);
  folderCaption->setBuddy(dest_);
  auto* nameCaption = new QLabel(tr("File &name:"), this);
  nameCaption->setBuddy(optionsButton_);
  auto* grid = new QGridLayout;
  grid->addWidget(nameCaption, 0, 0);
  grid->addWidget(example_, 0, 1);
  grid->addWidget(optionsButton_, 0, 2);
  grid->addWidget(numberNote_, 1, 1, 1, 2);
  grid->addWidget(fromTags_, 2, 0);
  grid->addWidget(pattern_, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folderCaption);
  layout->addWidget(dest_);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch();

  connect(dest_, &TDestFolderChooser::changed, this, &TNamingPanel::destinationChanged);
  connect(optionsButton_, &QToolButton::clicked, this, &TNamingPanel::optionsRequested);
  const auto patternEdited = [this] {
    pattern_->setEnabled(fromTags_->isChecked());
    TakeNamePattern(shown_);
    ShowExample();
    emit namePatternChanged();
  };
  connect(fromTags_, &QCheckBox::toggled, this, patternEdited);
  connect(pattern_, &QLineEdit::textEdited, this, patternEdited);
}

void TNamingPanel::SetFallbackFolder(std::function<QString()> fallback) {
  dest_->SetFallbackFolder(std::move(fallback));
}

void TNamingPanel::ShowOptions(const TBatchProcOptions& options) {
  dest_->Load(options.DestFolder, options.DestFolderList);
  {
    const QSignalBlocker blockCheck(fromTags_);
    fromTags_->setChecked(options.NameFromTags);
  }
  if (pattern_->text().toStdString() != options.NamePattern)
    pattern_->setText(QString::fromStdString(options.NamePattern));
  pattern_->setEnabled(options.NameFromTags);
  shown_ = options;
  ShowExample();
}

void TNamingPanel::SetSample(const std::string& source, const TSourceTags& tags) {
  if (source == sample_ && tags == sampleTags_) return;
  sample_ = source;
  sampleTags_ = tags;
  ShowExample();
}

void TNamingPanel::ShowExample() {
  example_->setText(QString::fromStdString(ExampleResultName(shown_, sample_, sampleTags_)));
  example_->setToolTip(
      shown_.NameFromTags
          ? tr("The name the selected file gets, under the destination folder:\n%1")
                .arg(example_->text())
          : tr("The name a file called \"filename\" gets as the first file in the list"));
  numberNote_->setText(shown_.NameFromTags ? QString() : NumberingNote(shown_));
  numberNote_->setVisible(!numberNote_->text().isEmpty());
}

void TNamingPanel::TakeNamePattern(TBatchProcOptions& options) const {
  options.NameFromTags = fromTags_->isChecked();
  options.NamePattern = pattern_->text().toStdString();
}

QString TNamingPanel::NumberNote() const { return numberNote_->text(); }

void TNamingPanel::TakeDestination(TBatchProcOptions& options) const {
  options.DestFolder = dest_->OtherChosen() ? dest_->ShownFolder().toStdString() : std::string();
  options.DestFolderList = FolderListText(dest_->Folders());
}

QString TNamingPanel::ExampleText() const { return example_->text(); }

}  // namespace qnb
