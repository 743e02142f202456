// The " Loudness " group of the options panel: leave the loudness alone,
// normalise every file to a target (with a true-peak ceiling), or only tag
// ReplayGain figures; per track or per album (the files of one folder). It
// reads into and shows the loudness fields of a TComprParams. UI thread only.
#pragma once

#include <QGroupBox>

#include "engine/ComprParams.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace qnb {

class TLoudnessGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TLoudnessGroup(QWidget* parent = nullptr);

  // Copies the controls' choice into the loudness fields of p.
  void Read(TComprParams& p) const;
  // Shows the loudness fields of p, without raising changed().
  void Apply(const TComprParams& p);

 signals:
  void changed();

 private:
  void ShowMode();  // enables the controls the mode uses and words its hint

  QComboBox* mode_ = nullptr;
  QDoubleSpinBox* target_ = nullptr;
  QDoubleSpinBox* ceiling_ = nullptr;
  QCheckBox* album_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace qnb
