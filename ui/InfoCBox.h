// The message box that the user can switch off: a word-wrapped text, a check
// box "  Don't show this message again" and up to three buttons. The check
// box state is stored as a boolean setting. UI thread only.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QSettings;
class QPushButton;

namespace qnb {

// Button sets and the results of the pressed buttons.
enum TInfoButtons {
  ibOk = 0,
  ibOkCancel = 1,
  ibYesNoCancel = 3,
  ibYesNo = 4,
  ibReplaceSkipKeep = 5
};
enum TInfoResult {
  irNotShown = 0,
  irOk = 1,
  irCancel = 2,
  irYes = 6,
  irNo = 7,
  irReplace = 20,
  irSkip = 21,
  irKeepBoth = 22
};
enum TInfoIcon { iiInformation, iiWarning, iiError, iiQuestion };

class TInfoCBoxForm : public QDialog {
  Q_OBJECT

 public:
  TInfoCBoxForm(QWidget* owner, const QString& text, int buttonSet, TInfoIcon icon, int width);

  // The result of the button clicked, or of closing the box (Cancel when
  // there is one, else No, else OK).
  int Result() const { return result_; }
  bool DontShowAgain() const;
  QCheckBox* CheckBox() const { return checkBox_; }
  QList<QPushButton*> Buttons() const { return buttons_; }

  void reject() override;

 private:
  void AddButton(const QString& caption, int result);

  QCheckBox* checkBox_ = nullptr;
  QList<QPushButton*> buttons_;
  int closeResult_ = irOk;
  int result_ = irOk;
};

// Returns 0 without showing anything when the setting is already true;
// otherwise shows the box modally, stores the check box state under the
// setting name ("1"/"0") and returns the pressed button's result. A null
// store shows the box every time and stores nothing. A box of choices
// (Replace, Skip, Keep Both) also stores the choice under the setting name
// with "Choice" appended and returns it instead of 0 while switched off;
// closing it (Cancel) is never remembered.
int ShowInfoBox(QWidget* owner, const QString& text, QSettings* store, int buttonSet,
                TInfoIcon icon, int width, const QString& settingName);

}  // namespace qnb
