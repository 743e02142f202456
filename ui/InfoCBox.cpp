#include "ui/InfoCBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/CommLib.h"
#include "common/Settings.h"
#include "ui/MessageBoxes.h"

namespace qnb {

namespace {

QStyle::StandardPixmap IconPixmap(TInfoIcon icon) {
  switch (icon) {
    case iiWarning:
      return QStyle::SP_MessageBoxWarning;
    case iiError:
      return QStyle::SP_MessageBoxCritical;
    case iiQuestion:
      return QStyle::SP_MessageBoxQuestion;
    case iiInformation:
      break;
  }
  return QStyle::SP_MessageBoxInformation;
}

// The requested width is for a 96 dpi font; larger fonts widen the box.
int ScaledWidth(const QWidget& widget, int width) {
  return width * std::max(96, widget.logicalDpiX()) / 96;
}

constexpr int kLongTextChars = 150;

}  // namespace

TInfoCBoxForm::TInfoCBoxForm(QWidget* owner, const QString& text, int buttonSet, TInfoIcon icon,
                             int width)
    : QDialog(owner) {
  setWindowTitle(QString::fromLatin1(kProductName));
  setModal(true);

  auto* iconLabel = new QLabel;
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  iconLabel->setPixmap(style()->standardIcon(IconPixmap(icon), nullptr, this).pixmap(side, side));
  iconLabel->setAlignment(Qt::AlignTop);
  auto* textLabel = new QLabel(BoxText(text));
  textLabel->setWordWrap(true);
  textLabel->setTextFormat(Qt::PlainText);
  checkBox_ = new QCheckBox(tr("  Don't show this message again"));

  auto* top = new QHBoxLayout;
  top->addWidget(iconLabel);
  top->addWidget(textLabel, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  if (text.size() > kLongTextChars) layout->addSpacing(8);
  layout->addWidget(checkBox_);
  layout->addLayout(row);

  switch (buttonSet) {
    case ibOkCancel:
      AddButton(tr("&OK"), irOk);
      AddButton(tr("&Cancel"), irCancel);
      closeResult_ = irCancel;
      break;
    case ibYesNoCancel:
      AddButton(tr("&Yes"), irYes);
      AddButton(tr("&No"), irNo);
      AddButton(tr("&Cancel"), irCancel);
      closeResult_ = irCancel;
      break;
    case ibReplaceSkipKeep:
      AddButton(tr("&Replace"), irReplace);
      AddButton(tr("&Skip"), irSkip);
      AddButton(tr("&Keep Both"), irKeepBoth);
      closeResult_ = irCancel;
      break;
    case ibYesNo:
      AddButton(tr("&Yes"), irYes);
      AddButton(tr("&No"), irNo);
      closeResult_ = irNo;
      break;
    default:
      AddButton(tr("&OK"), irOk);
      closeResult_ = irOk;
      break;
  }
  for (QPushButton* button : buttons_) row->addWidget(button);
  row->addStretch();
  buttons_.first()->setDefault(true);
  result_ = closeResult_;

  // Fixed width; the height follows the wrapped text.
  const int boxWidth = std::max(ScaledWidth(*this, width), layout->totalMinimumSize().width());
  setFixedWidth(boxWidth);
  setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(boxWidth)
                                             : layout->totalSizeHint().height());
}

void TInfoCBoxForm::AddButton(const QString& caption, int result) {
  auto* button = new QPushButton(caption);
  connect(button, &QPushButton::clicked, this, [this, result] {
    result_ = result;
    done(result);
  });
  buttons_.append(button);
}

void TInfoCBoxForm::reject() {
  result_ = closeResult_;
  done(closeResult_);
}

bool TInfoCBoxForm::DontShowAgain() const { return checkBox_->isChecked(); }

int ShowInfoBox(QWidget* owner, const QString& text, QSettings* store, int buttonSet,
                TInfoIcon icon, int width, const QString& settingName) {
  const bool choices = buttonSet == ibReplaceSkipKeep;
  const QString choiceName = settingName + QStringLiteral("Choice");
  if (ReadSetting(store, settingName, false)) {
    const int choice = choices ? ReadSetting(store, choiceName, 0) : 0;
    return choice == irReplace || choice == irSkip || choice == irKeepBoth ? choice : irNotShown;
  }
  TInfoCBoxForm form(owner, text, buttonSet, icon, width);
  form.exec();
  const bool remembered = form.DontShowAgain() && !(choices && form.Result() == irCancel);
  WriteSetting(store, settingName, remembered);
  if (choices && remembered) WriteSetting(store, choiceName, form.Result());
  return form.Result();
}

}  // namespace qnb
