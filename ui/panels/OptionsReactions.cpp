// How the options panel reacts: to its controls, to its Options-menu
// entries and to a settings record applied from outside; the lock of the
// audio controls that a format imposes (AMR its fixed shape, FLAC no bit rate).
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "ui/panels/BitrateUpDown.h"
#include "ui/panels/LoudnessGroup.h"
#include "ui/panels/OptionChoices.h"
#include "ui/panels/OptionsPanel.h"

namespace qnb {

namespace {

// Cut values stay below this (eight digits).
constexpr int kCutLimit = 100000000;

// Invalid text is red; valid text has the normal colour of the theme.
void ShowValid(QWidget* edit, bool valid) {
  if (valid) {
    edit->setPalette(QPalette());
    return;
  }
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, QColor(0xFF, 0x00, 0x00));
  edit->setPalette(palette);
}

int IndexOrFirst(int index, std::size_t count) {
  return index >= 0 && std::size_t(index) < count ? index : 0;
}

}  // namespace

void TOptionsPanel::Emit(bool full) {
  if (quiet_ == 0) emit optionsChanged(full);
}

void TOptionsPanel::FormatChanged() { FormatChanged(ChosenKbps()); }

void TOptionsPanel::FormatChanged(int chosenKbps) {
  {
    QScopedValueRollback quiet(quiet_, quiet_ + 1);
    UpdateAudioLock(chosenKbps);
  }
  Emit(true);
}

int TOptionsPanel::ChosenKbps() const {
  return lock_.Kbps > 0 ? keptPosition_ : upDown_->Position();
}

int TOptionsPanel::MinBitrate() const { return slider_->minimum(); }

int TOptionsPanel::MaxBitrate() const { return slider_->maximum(); }

void TOptionsPanel::ApplyBitrateRange() {
  const auto& formats = FormatChoices();
  const int index = formatBox_->currentIndex();
  if (index < 0 || std::size_t(index) >= formats.size()) return;
  const TFormatChoice& format = formats[std::size_t(index)];
  upDown_->SetRange(format.MinKbps, format.MaxKbps);
  slider_->setRange(format.MinKbps, format.MaxKbps);  // a value outside moves, which reports it
}

void TOptionsPanel::ShowBitrate(int kbps) {
  slider_->setValue(kbps);  // within the range; a change rewrites the box
  // Also over a red text the slider never took.
  QScopedValueRollback rewriting(sliderToEdit_, true);
  upDown_->SetPosition(slider_->value());
  ShowBitrateValid(true);
}

void TOptionsPanel::ShowBitrateValid(bool valid) {
  ShowValid(BitrateEdit(), valid);
  // The tooltip says what the box takes while the text is outside it.
  const QString format = formatBox_->currentText();
  BitrateEdit()->setToolTip(valid ? QString()
                                  : tr("%1 takes %2 to %3 kbit/s")
                                        .arg(format)
                                        .arg(upDown_->Minimum())
                                        .arg(upDown_->Maximum()));
}

void TOptionsPanel::SliderChanged(int value) {
  if (editToSlider_) {
    upDown_->AcceptPosition(value);
  } else {
    QScopedValueRollback rewriting(sliderToEdit_, true);
    upDown_->SetPosition(value);
    ShowBitrateValid(true);
  }
  Emit(true);
}

void TOptionsPanel::BitrateTextChanged() {
  if (sliderToEdit_) return;
  int value = 0;
  const bool valid = upDown_->TextValue(value);
  ShowBitrateValid(valid);
  if (!valid) return;
  if (slider_->value() != value) {
    QScopedValueRollback typing(editToSlider_, true);
    slider_->setValue(value);  // reports the change itself
  } else {
    upDown_->AcceptPosition(value);
    Emit(true);
  }
}

bool TOptionsPanel::QualityChosen() const { return qualityMode_->isChecked(); }

void TOptionsPanel::QualityChanged(int value) {
  {
    const QSignalBlocker blocker(qualityBox_);
    qualityBox_->setValue(value);
  }
  Emit(true);
}

void TOptionsPanel::RateModeChanged() {
  ShowRateMode();
  EnableAudioControls();
  Emit(true);
}

void TOptionsPanel::ShowRateMode() {
  const bool quality = QualityChosen();
  rateBox_->setTitle(quality ? tr(" Audio Quality, 0-10 ") : tr(" Audio Bitrate, kbit/s "));
  slider_->setVisible(!quality);
  upDown_->setVisible(!quality);
  qualitySlider_->setVisible(quality);
  qualityBox_->setVisible(quality);
  // Alt+M reaches the value of the mode shown.
  mainText_->setBuddy(quality ? static_cast<QWidget*>(qualityBox_) : BitrateEdit());
}

void TOptionsPanel::CutToggled() {
  const bool on = cutBox_->isChecked();
  cutBegin_->setEnabled(on);
  cutEnd_->setEnabled(on);
  Emit(false);
  Emit(true);
}

void TOptionsPanel::CutTextChanged(QLineEdit* edit) {
  bool ok = false;
  const int value = edit->text().toInt(&ok, 10);
  const bool valid = ok && value >= 0 && value < kCutLimit;
  ShowValid(edit, valid);
  if (!valid) return;
  (edit == cutBegin_ ? cutBeginValid_ : cutEndValid_) = value;
  Emit(false);
  if (cutBox_->isChecked()) Emit(true);
}

void TOptionsPanel::MenuEntryChosen(QComboBox* box, int index) {
  SetBoxQuietly(box, index);
  if (box == formatBox_)
    FormatChanged();
  else
    Emit(true);
}

TOptionsPanel::TAudioLock TOptionsPanel::LockOf(int formatIndex) const {
  TAudioLock lock;
  const auto& formats = FormatChoices();
  if (formatIndex < 0 || std::size_t(formatIndex) >= formats.size()) return lock;
  const TFormatChoice& format = formats[std::size_t(formatIndex)];
  lock.Bitrate = !format.BitRateApplies;
  lock.Kbps = format.FixedKbps;
  if (format.FixedChannels > 0 && std::size_t(format.FixedChannels) < ChannelChoices().size())
    lock.Channels = format.FixedChannels;  // entry 1 "Mono", 2 "Stereo"
  if (format.FixedSampleRate > 0) lock.Sampling = SamplingIndexOf(format.FixedSampleRate);
  return lock;
}

void TOptionsPanel::UpdateAudioLock(int chosenKbps) {
  const TAudioLock next = LockOf(formatBox_->currentIndex());
  if (next != lock_) {
    LeaveAudioLock();
    // Keep the values the new lock is about to replace.
    if (next.Channels >= 0) keptChannels_ = channelsBox_->currentIndex();
    if (next.Sampling >= 0) keptSampling_ = samplingBox_->currentIndex();
    lock_ = next;
  }
  // Also without a new lock: the quality controls follow the format's scale.
  EnableAudioControls();
  // The user's bit rate, kept while a format decides its own, else shown
  // within the format's range.
  if (next.Kbps > 0) keptPosition_ = chosenKbps;
  ApplyBitrateRange();
  if (next.Kbps == 0) ShowBitrate(chosenKbps);
  // Also when the lock stays: greyed controls always show what the format
  // decides.
  ShowLockedValues(lock_);
}

void TOptionsPanel::LeaveAudioLock() {
  const QScopedValueRollback quiet(quiet_, quiet_ + 1);
  if (lock_.Channels >= 0) SetBoxQuietly(channelsBox_, keptChannels_);
  if (lock_.Sampling >= 0) SetBoxQuietly(samplingBox_, keptSampling_);
  lock_ = {};
  EnableAudioControls();
}

void TOptionsPanel::ShowLockedValues(const TAudioLock& lock) {
  if (lock.Kbps > 0) upDown_->SetPosition(lock.Kbps);  // the edit box and the slider follow
  if (lock.Channels >= 0) SetBoxQuietly(channelsBox_, lock.Channels);
  if (lock.Sampling >= 0) SetBoxQuietly(samplingBox_, lock.Sampling);
}

void TOptionsPanel::EnableAudioControls() {
  const bool bitrate = !lock_.Bitrate;
  for (QWidget* w : {static_cast<QWidget*>(slider_), static_cast<QWidget*>(upDown_)})
    w->setEnabled(bitrate);
  const auto& formats = FormatChoices();
  const int index = formatBox_->currentIndex();
  const bool scale =
      index >= 0 && std::size_t(index) < formats.size() && formats[std::size_t(index)].HasQuality;
  for (QWidget* w : {static_cast<QWidget*>(qualitySlider_), static_cast<QWidget*>(qualityBox_)}) {
    w->setEnabled(scale);
    w->setToolTip(scale ? QString()
                        : tr("%1 has no quality scale: it is written as in the Bit rate mode")
                              .arg(formatBox_->currentText()));
  }
  const bool shown = QualityChosen() ? scale : bitrate;
  for (QWidget* w : {bitrateImage_, smallFileImage_, largeFileImage_}) w->setEnabled(shown);
  const bool channels = lock_.Channels < 0;
  channelsLabel_->setEnabled(channels);
  channelsBox_->setEnabled(channels);
  if (channelsMenu_.Menu) channelsMenu_.Menu->menuAction()->setEnabled(channels);
  const bool sampling = lock_.Sampling < 0;
  samplingLabel_->setEnabled(sampling);
  samplingBox_->setEnabled(sampling);
  if (samplingMenu_.Menu) samplingMenu_.Menu->menuAction()->setEnabled(sampling);
}

void TOptionsPanel::SetBoxQuietly(QComboBox* box, int index) {
  {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
  }
  UpdateMenuChecks();
}

void TOptionsPanel::UpdateMenuChecks() {
  const std::pair<QComboBox*, const TMenuMirror*> mirrors[] = {
      {formatBox_, &formatMenu_}, {channelsBox_, &channelsMenu_}, {samplingBox_, &samplingMenu_}};
  for (const auto& [box, mirror] : mirrors) {
    if (!mirror->Group) continue;
    const QList<QAction*> actions = mirror->Group->actions();
    const int index = box->currentIndex();
    if (index >= 0 && index < actions.size()) actions[index]->setChecked(true);
  }
}

TOptionsPanel::TMenuMirror TOptionsPanel::AddMirror(QMenu* parent, const QString& title,
                                                    QComboBox* box, const QStringList& texts,
                                                    const QStringList& hints) {
  TMenuMirror mirror;
  mirror.Menu = parent->addMenu(title);
  mirror.Group = new QActionGroup(mirror.Menu);
  mirror.Group->setExclusive(true);
  for (int i = 0; i < texts.size(); ++i) {
    QAction* action = mirror.Menu->addAction(texts[i]);
    action->setCheckable(true);
    action->setStatusTip(hints.value(i));
    mirror.Group->addAction(action);
    connect(action, &QAction::triggered, this, [this, box, i] { MenuEntryChosen(box, i); });
  }
  return mirror;
}

void TOptionsPanel::AddOptionsMenus(QMenu* optionsMenu) {
  formatMenu_ = AddMirror(optionsMenu, tr("&File Format"), formatBox_, ChoiceTexts(FormatChoices()),
                          ChoiceHints(FormatChoices()));
  channelsMenu_ = AddMirror(optionsMenu, tr("Audio Channels"), channelsBox_,
                            ChoiceTexts(ChannelChoices()), ChoiceHints(ChannelChoices()));
  samplingMenu_ = AddMirror(optionsMenu, tr("Audio Sampling"), samplingBox_,
                            ChoiceTexts(SamplingChoices()), ChoiceHints(SamplingChoices()));
  UpdateMenuChecks();
  EnableAudioControls();
}

void TOptionsPanel::ApplyParams(const TComprParams& p) {
  // Every change event in between sees Applying() and must not send the
  // controls' half-applied state.
  QScopedValueRollback applying(applying_, true);
  // A record without a bit rate keeps the user's.
  const int kbps = p.AudioBitrate > 0 ? p.AudioBitrate : ChosenKbps();
  // The record's values take the place of those a lock kept; a format that
  // locks takes the record's values as the ones to give back.
  LeaveAudioLock();
  SetBoxQuietly(channelsBox_, IndexOrFirst(p.AudioChannels, ChannelChoices().size()));
  SetBoxQuietly(formatBox_, IndexOrFirst(p.FileFormat, FormatChoices().size()));
  {
    // A record of the bit-rate mode keeps the user's quality level for later.
    const QSignalBlocker blocker(qualityMode_);
    const QSignalBlocker blockBitrate(bitrateMode_);
    (QualityMode(p) ? qualityMode_ : bitrateMode_)->setChecked(true);
    if (QualityMode(p)) qualitySlider_->setValue(p.AudioQuality);
    ShowRateMode();
  }
  SetBoxQuietly(samplingBox_, std::max(0, SamplingIndexOf(p.AudioSampling)));
  FormatChanged(kbps);
  {
    const QSignalBlocker blocker(cutBox_);
    cutBox_->setChecked(std::int64_t(p.TrimB) + p.TrimE > 0);
  }
  cutBegin_->setText(QString::number(p.TrimB));
  cutEnd_->setText(QString::number(p.TrimE));
  loudness_->Apply(p);
  CutToggled();
}

}  // namespace qnb
