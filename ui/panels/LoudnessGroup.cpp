#include "ui/panels/LoudnessGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <cmath>

namespace qnb {

namespace {

QDoubleSpinBox* NewSpin(const char* name, double low, double high, double step,
                        const QString& suffix, QWidget* parent) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setDecimals(1);
  spin->setRange(low, high);
  spin->setSingleStep(step);
  spin->setSuffix(suffix);
  return spin;
}

std::int32_t Tenths(double value) { return std::int32_t(std::lround(value * 10)); }

}  // namespace

TLoudnessGroup::TLoudnessGroup(QWidget* parent) : QGroupBox(tr(" Loudness "), parent) {
  setObjectName(QStringLiteral("LoudnessGroup"));
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("LoudnessModeCombo"));
  mode_->addItems({tr("Leave as it is"), tr("Normalise to a target"), tr("ReplayGain tags only")});
  target_ = NewSpin("LoudnessTargetSpin", kMinLoudnessTarget / 10.0, kMaxLoudnessTarget / 10.0, 0.5,
                    tr(" LUFS"), this);
  target_->setToolTip(
      tr("-16 LUFS: speech, podcasts, audiobooks; -14: music streams; "
         "-23: broadcast"));
  ceiling_ = NewSpin("TruePeakSpin", kMinTruePeakCeiling / 10.0, kMaxTruePeakCeiling / 10.0, 0.5,
                     tr(" dBTP"), this);
  ceiling_->setToolTip(
      tr("The highest true peak; a limiter acts only where the gain would pass it"));
  album_ = new QCheckBox(tr("Album: one gain for the f&iles compressed together"), this);
  album_->setObjectName(QStringLiteral("LoudnessAlbumCheck"));
  album_->setToolTip(tr("The files selected, or all with Compress All, keep their differences"));
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("LoudnessHint"));
  hint_->setWordWrap(true);
  Apply(TComprParams{});

  auto* label = new QLabel(tr("&Loudness:"), this);
  label->setBuddy(mode_);
  auto* targetLabel = new QLabel(tr("Tar&get:"), this);
  targetLabel->setBuddy(target_);
  auto* ceilingLabel = new QLabel(tr("Pea&k ceiling:"), this);
  ceilingLabel->setBuddy(ceiling_);
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0);
  grid->addWidget(mode_, 0, 1, 1, 3, Qt::AlignLeft);
  grid->addWidget(targetLabel, 1, 0);
  grid->addWidget(target_, 1, 1);
  grid->addWidget(ceilingLabel, 1, 2);
  grid->addWidget(ceiling_, 1, 3);
  grid->addWidget(album_, 2, 0, 1, 4);
  grid->addWidget(hint_, 3, 0, 1, 5);
  grid->setColumnStretch(4, 1);

  connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
    ShowMode();
    emit changed();
  });
  for (QDoubleSpinBox* spin : {target_, ceiling_})
    connect(spin, &QDoubleSpinBox::valueChanged, this, &TLoudnessGroup::changed);
  connect(album_, &QCheckBox::toggled, this, &TLoudnessGroup::changed);
}

void TLoudnessGroup::Read(TComprParams& p) const {
  p.Loudness = std::uint8_t(std::max(0, mode_->currentIndex()));
  p.LoudnessTarget = Tenths(target_->value());
  p.TruePeakCeiling = Tenths(ceiling_->value());
  p.LoudnessAlbum = album_->isChecked();
}

void TLoudnessGroup::Apply(const TComprParams& p) {
  const QSignalBlocker a(mode_), b(target_), c(ceiling_), d(album_);
  mode_->setCurrentIndex(p.Loudness <= lmReplayGain ? p.Loudness : lmOff);
  target_->setValue(p.LoudnessTarget / 10.0);
  ceiling_->setValue(p.TruePeakCeiling / 10.0);
  album_->setChecked(p.LoudnessAlbum);
  ShowMode();
}

void TLoudnessGroup::ShowMode() {
  const int mode = mode_->currentIndex();
  target_->setEnabled(mode == lmTarget);
  ceiling_->setEnabled(mode == lmTarget);
  album_->setEnabled(mode != lmOff);
  static const char* const hints[] = {
      QT_TR_NOOP("Each file keeps its own loudness."),
      QT_TR_NOOP("Each file is measured first, then brought to the target with one gain; "
                 "a limiter acts only on peaks the gain would push over the ceiling."),
      QT_TR_NOOP("The audio stays as it is; players that read ReplayGain (MP3, OGG, Opus, "
                 "FLAC) even out the loudness."),
  };
  hint_->setText(tr(hints[std::clamp(mode, 0, 2)]));
}

}  // namespace qnb
