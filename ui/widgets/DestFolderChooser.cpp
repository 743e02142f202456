#include "ui/widgets/DestFolderChooser.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace qnb {

namespace {

constexpr int kVisibleRows = 11;

// A folder as the list keeps it: no trailing separator (except the root).
QString Plain(const QString& folder) {
  QString f = folder;
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  return f;
}

}  // namespace

QStringList WithRecentFolder(QStringList folders, const QString& folder) {
  const QString top = Plain(folder);
  if (top.isEmpty()) return folders;
  folders.removeAll(top);
  folders.prepend(top);
  while (folders.size() > kMaxRecentFolders) folders.removeLast();
  return folders;
}

QStringList FolderListLines(const std::string& text) {
  QStringList folders;
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
    const QString folder = Plain(line.trimmed());
    if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
  }
  return folders;
}

std::string FolderListText(const QStringList& folders) {
  return folders.join(QStringLiteral("\r\n")).toStdString();
}

TDestFolderChooser::TDestFolderChooser(TChooseFolder chooseFolder, QWidget* parent)
    : QWidget(parent), chooseFolder_(std::move(chooseFolder)) {
  sourceButton_ = new QRadioButton(tr("Source"), this);
  sourceButton_->setObjectName(QStringLiteral("SrcFolderBtn"));
  sourceButton_->setToolTip(tr("Write each result into its source file's folder"));
  otherButton_ = new QRadioButton(tr("Other:"), this);
  otherButton_->setObjectName(QStringLiteral("DestFolderBtn"));
  otherButton_->setToolTip(tr("Write the results into the folder chosen here"));
  auto* group = new QButtonGroup(this);
  group->addButton(sourceButton_);
  group->addButton(otherButton_);
  sourceButton_->setChecked(true);

  box_ = new QComboBox(this);
  box_->setObjectName(QStringLiteral("DestFolderCombo"));
  box_->setMaxVisibleItems(kVisibleRows);
  box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box_->setMinimumContentsLength(16);
  box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  browseButton_ = new QToolButton(this);
  browseButton_->setObjectName(QStringLiteral("SelectFolderBtn"));
  browseButton_->setText(QStringLiteral("..."));
  browseButton_->setToolTip(tr("Choose the destination folder"));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(sourceButton_, 0, 0, 1, 3);
  grid->addWidget(otherButton_, 1, 0);
  grid->addWidget(box_, 1, 1);
  grid->addWidget(browseButton_, 1, 2);
  grid->setColumnStretch(1, 1);

  connect(sourceButton_, &QRadioButton::clicked, this, &TDestFolderChooser::SourceClicked);
  connect(otherButton_, &QRadioButton::clicked, this, &TDestFolderChooser::OtherClicked);
  connect(browseButton_, &QToolButton::clicked, this, &TDestFolderChooser::BrowseForFolder);
  connect(box_, &QComboBox::activated, this, &TDestFolderChooser::EntryChosen);
  EnableBox();
}

void TDestFolderChooser::Load(const std::string& destFolder, const std::string& folderList) {
  QStringList folders = FolderListLines(folderList);
  const QString dest = Plain(QString::fromStdString(destFolder));
  if (!dest.isEmpty() && !folders.contains(dest)) folders = WithRecentFolder(folders, dest);
  ShowFolders(folders, dest.isEmpty() ? 0 : int(folders.indexOf(dest)));
  (dest.isEmpty() ? sourceButton_ : otherButton_)->setChecked(true);
  EnableBox();
}

bool TDestFolderChooser::OtherChosen() const { return otherButton_->isChecked(); }

QString TDestFolderChooser::ShownFolder() const { return box_->currentText(); }

QStringList TDestFolderChooser::Folders() const {
  QStringList folders;
  for (int i = 0; i < box_->count(); ++i) folders << box_->itemText(i);
  return folders;
}

void TDestFolderChooser::ShowFolders(const QStringList& folders, int current) {
  const QSignalBlocker blocker(box_);
  box_->clear();
  box_->addItems(folders);
  box_->setCurrentIndex(folders.isEmpty() ? -1 : std::max(current, 0));
  box_->setToolTip(ShownFolder());
}

void TDestFolderChooser::EnableBox() {
  box_->setEnabled(OtherChosen());
  browseButton_->setEnabled(OtherChosen());
}

void TDestFolderChooser::SourceClicked() {
  EnableBox();
  emit changed();
}

void TDestFolderChooser::OtherClicked() {
  EnableBox();
  if (ShownFolder().isEmpty()) {
    PickFolder();
    if (ShownFolder().isEmpty() && revertWhenEmpty_) {
      sourceButton_->setChecked(true);
      EnableBox();
    }
  }
  emit changed();
}

void TDestFolderChooser::EntryChosen(int index) {
  ShowFolders(WithRecentFolder(Folders(), box_->itemText(index)), 0);
  emit changed();
}

void TDestFolderChooser::BrowseForFolder() {
  if (PickFolder()) emit changed();
}

bool TDestFolderChooser::PickFolder() {
  QString start = ShownFolder();
  if (start.isEmpty() && fallback_) start = fallback_();
  const QString folder = chooseFolder_ ? chooseFolder_(window(), start) : QString();
  if (folder.isEmpty()) return false;
  ShowFolders(WithRecentFolder(Folders(), QDir::cleanPath(folder)), 0);
  return true;
}

}  // namespace qnb
