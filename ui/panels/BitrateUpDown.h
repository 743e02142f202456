// The bit-rate edit box with its up-down arrows. Unlike QSpinBox it lets the
// user type any text (up to four characters): the owner judges the text and
// shows an invalid number in red, while the arrows and the arrow keys step
// the last accepted position by the step. No thousands separator. UI thread.
#pragma once

#include <QAbstractSpinBox>

namespace qnb {

class TBitrateUpDown : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TBitrateUpDown(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);  // clamps the position into it
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  void SetStep(int step) { step_ = step; }

  // The last accepted value. SetPosition rewrites the edit text;
  // AcceptPosition takes a value the user typed and leaves the text alone.
  int Position() const { return position_; }
  void SetPosition(int value);
  void AcceptPosition(int value) { position_ = Clamp(value); }

  QLineEdit* Edit() const { return lineEdit(); }

  // The text as a value within the range; false for anything else.
  bool TextValue(int& value) const;

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int Clamp(int value) const;
  int StepBase() const;

  int minimum_ = 0;
  int maximum_ = 99;
  int step_ = 1;
  int position_ = 0;
};

}  // namespace qnb
