#include "ui/panels/BitrateUpDown.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace qnb {

TBitrateUpDown::TBitrateUpDown(QWidget* parent) : QAbstractSpinBox(parent) {
  lineEdit()->setMaxLength(4);
  setAccelerated(true);
  SetPosition(0);
}

int TBitrateUpDown::Clamp(int value) const { return std::clamp(value, minimum_, maximum_); }

void TBitrateUpDown::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = Clamp(position_);
  updateGeometry();
}

void TBitrateUpDown::SetPosition(int value) {
  position_ = Clamp(value);
  const QString text = QString::number(position_);
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

bool TBitrateUpDown::TextValue(int& value) const {
  bool ok = false;
  const int v = lineEdit()->text().toInt(&ok, 10);
  if (!ok || v < minimum_ || v > maximum_) return false;
  value = v;
  return true;
}

int TBitrateUpDown::StepBase() const {
  // A valid typed value, else the last accepted position (an invalid text
  // has not reached the slider).
  int base = position_;
  TextValue(base);
  return base;
}

void TBitrateUpDown::stepBy(int steps) {
  SetPosition(StepBase() + steps * step_);
  selectAll();
}

QAbstractSpinBox::StepEnabled TBitrateUpDown::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  const int base = StepBase();
  StepEnabled enabled = StepNone;
  if (base < maximum_) enabled |= StepUpEnabled;
  if (base > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

QValidator::State TBitrateUpDown::validate(QString&, int&) const {
  // Every text is allowed; the owner shows whether it is a valid number.
  return QValidator::Acceptable;
}

QSize TBitrateUpDown::sizeHint() const {
  ensurePolished();
  const QFontMetrics fm(fontMetrics());
  const int digits = std::max(lineEdit()->maxLength(), int(QString::number(maximum_).size()));
  const int width = fm.horizontalAdvance(QString(digits, QLatin1Char('8'))) + 2 + 4;
  const int height = lineEdit()->sizeHint().height();
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, height), this);
}

QSize TBitrateUpDown::minimumSizeHint() const { return sizeHint(); }

}  // namespace qnb
