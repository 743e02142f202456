// A combo box that says when its list is about to drop down, so that its
// owner can refill it first. UI thread only.
#pragma once

#include <QComboBox>

namespace qnb {

class TPopupComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    emit aboutToPopup();
    QComboBox::showPopup();
  }

 signals:
  void aboutToPopup();
};

}  // namespace qnb
