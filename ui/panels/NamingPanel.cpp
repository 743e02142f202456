#include "ui/panels/NamingPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qnb {

QString NumberingNote(const TBatchProcOptions& options) {
  const bool numbered = options.PrefixType == npNumber || options.SuffixType == npNumber;
  return numbered ? QStringLiteral("(numbered by position in the list)") : QString();
}

TNamingPanel::TNamingPanel(TDestFolderChooser::TChooseFolder chooseFolder, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("NamingPanel"));
  dest_ = new TDestFolderChooser(std::move(chooseFolder), this);
  dest_->SetRevertWhenEmpty(true);
  example_ = new QLabel(this);
  example_->setObjectName(QStringLiteral("ExampleResText"));
  example_->setTextFormat(Qt::PlainText);
  example_->setFrameShape(QFrame::StyledPanel);
  example_->setFrameShadow(QFrame::Sunken);
  example_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  example_->setToolTip(
      tr("The name a file called \"filename\" gets as the first file in the list"));
  numberNote_ = new QLabel(this);
  numberNote_->setObjectName(QStringLiteral("NumberingNote"));
  numberNote_->hide();
  optionsButton_ = new QToolButton(this);
  optionsButton_->setObjectName(QStringLiteral("ResFileNameBtn"));
  optionsButton_->setText(QStringLiteral("..."));
  optionsButton_->setToolTip(tr("Change file name modification options"));

  auto* folderCaption = new QLabel(tr("&Destination folder:"), this);
  folderCaption->setBuddy(dest_);
  auto* nameCaption = new QLabel(tr("File &name:"), this);
  nameCaption->setBuddy(optionsButton_);
  auto* grid = new QGridLayout;
  grid->addWidget(nameCaption, 0, 0);
  grid->addWidget(example_, 0, 1);
  grid->addWidget(optionsButton_, 0, 2);
  grid->addWidget(numberNote_, 1, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folderCaption);
  layout->addWidget(dest_);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch();

  connect(dest_, &TDestFolderChooser::changed, this, &TNamingPanel::destinationChanged);
  connect(optionsButton_, &QToolButton::clicked, this, &TNamingPanel::optionsRequested);
}

void TNamingPanel::SetFallbackFolder(std::function<QString()> fallback) {
  dest_->SetFallbackFolder(std::move(fallback));
}

void TNamingPanel::ShowOptions(const TBatchProcOptions& options) {
  dest_->Load(options.DestFolder, options.DestFolderList);
  example_->setText(QString::fromStdString(ExampleResultName(options)));
  numberNote_->setText(NumberingNote(options));
  numberNote_->setVisible(!numberNote_->text().isEmpty());
}

QString TNamingPanel::NumberNote() const { return numberNote_->text(); }

void TNamingPanel::TakeDestination(TBatchProcOptions& options) const {
  options.DestFolder = dest_->OtherChosen() ? dest_->ShownFolder().toStdString() : std::string();
  options.DestFolderList = FolderListText(dest_->Folders());
}

QString TNamingPanel::ExampleText() const { return example_->text(); }

}  // namespace qnb
