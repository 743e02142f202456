// The " General Compression Options " panel: output format, sampling rate,
// channels, audio bit rate or quality level, and cut, turned into one TComprParams, with the
// Options-menu mirrors of the three boxes. It owns its controls and the
// menus it adds; it never touches the engine: the window reacts to
// optionsChanged and hands ReadParams() to the engine. UI thread only.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QStringList>

#include "engine/ComprParams.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace qnb {

class TBitrateUpDown;
class TLoudnessGroup;

class TOptionsPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit TOptionsPanel(QWidget* parent = nullptr);

  // The settings the controls show. A cut box whose text is not a valid
  // number gives its last valid value.
  TComprParams ReadParams() const;

  // True while ApplyParams runs: the optionsChanged signals raised then must
  // leave the engine's settings as they are.
  bool Applying() const { return applying_; }

  // Shows a settings record (a loaded profile). The bit-rate
  // controls show the record's bit rate within the format's range. Values
  // the boxes cannot show (an unknown format, channel choice or sampling
  // rate) show "Original". Afterwards the caller makes its own full option
  // change.
  void ApplyParams(const TComprParams& p);

  // The bit rates (kbit/s) the slider and the up-down offer: those the
  // chosen format's encoder is asked for.
  int MinBitrate() const;
  int MaxBitrate() const;

  // Adds the submenus "&File Format", "Audio Channels" and "Audio Sampling"
  // to the window's Options menu; their check marks follow the boxes and
  // choosing an entry sets the box. Call once.
  void AddOptionsMenus(QMenu* optionsMenu);

 signals:
  // The user changed an option. full: also refresh the displays that depend
  // on the settings; light: only hand the settings to the engine.
  void optionsChanged(bool full);

 private:
  // The audio controls a format decides itself (AMR: all of them).
  struct TAudioLock {
    bool Bitrate = false;  // bit-rate controls greyed
    int Kbps = 0;          // > 0: the up-down shows it
    int Channels = -1;     // >= 0: the channels box shows this entry, greyed
    int Sampling = -1;     // >= 0: the sampling box shows this entry, greyed
    bool Any() const { return Bitrate || Kbps > 0 || Channels >= 0 || Sampling >= 0; }
    bool operator==(const TAudioLock&) const = default;
  };
  // One submenu of the Options menu; the window's menu owns it.
  struct TMenuMirror {
    QPointer<QMenu> Menu;
    QPointer<QActionGroup> Group;
  };

  void BuildControls();
  QWidget* BuildBitrateBox();
  void BuildQualityControls(QWidget* box);
  QLayout* BuildRateModeRow(QWidget* box);
  QLayout* BuildCutRow();
  QLineEdit* NewCutEdit(const char* name, const QString& hint);
  void ConnectControls();
  TMenuMirror AddMirror(QMenu* parent, const QString& title, QComboBox* box,
                        const QStringList& texts, const QStringList& hints);

  // Reactions to the controls.
  void FormatChanged();
  void FormatChanged(
      int chosenKbps);         // chosenKbps: the bit rate to show where the format takes one
  int ChosenKbps() const;      // the user's bit rate, also while a lock replaces it
  void ApplyBitrateRange();    // the chosen format's range; the value moves into it
  void ShowBitrate(int kbps);  // on the slider and in the box, within the range
  void ShowBitrateValid(bool valid);
  void SliderChanged(int value);
  void RateModeChanged();
  void ShowRateMode();  // the controls of the chosen mode, the other ones hidden
  void QualityChanged(int value);
  bool QualityChosen() const;
  void BitrateTextChanged();
  void CutToggled();
  void CutTextChanged(QLineEdit* edit);
  void MenuEntryChosen(QComboBox* box, int index);

  // The lock of the audio controls that a format such as AMR imposes.
  TAudioLock LockOf(int formatIndex) const;
  void UpdateAudioLock(int chosenKbps);
  void LeaveAudioLock();  // gives back the values the lock replaced
  void ShowLockedValues(const TAudioLock& lock);
  void EnableAudioControls();

  void SetBoxQuietly(QComboBox* box, int index);
  QLineEdit* BitrateEdit() const;
  void UpdateMenuChecks();
  void Emit(bool full);

  QLabel* formatLabel_ = nullptr;
  QLabel* samplingLabel_ = nullptr;
  QLabel* channelsLabel_ = nullptr;
  QComboBox* formatBox_ = nullptr;
  QComboBox* samplingBox_ = nullptr;
  QComboBox* channelsBox_ = nullptr;
  QWidget* bitrateImage_ = nullptr;
  QWidget* smallFileImage_ = nullptr;
  QWidget* largeFileImage_ = nullptr;
  QSlider* slider_ = nullptr;
  TBitrateUpDown* upDown_ = nullptr;
  QGroupBox* rateBox_ = nullptr;
  QLabel* mainText_ = nullptr;
  QSlider* qualitySlider_ = nullptr;
  QSpinBox* qualityBox_ = nullptr;
  QRadioButton* bitrateMode_ = nullptr;
  QRadioButton* qualityMode_ = nullptr;
  TLoudnessGroup* loudness_ = nullptr;
  QCheckBox* cutBox_ = nullptr;
  QLineEdit* cutBegin_ = nullptr;
  QLineEdit* cutEnd_ = nullptr;
  TMenuMirror formatMenu_, channelsMenu_, samplingMenu_;

  bool applying_ = false;
  int quiet_ = 0;              // > 0: inner steps of a reaction, which emits once at its end
  bool sliderToEdit_ = false;  // the slider is rewriting the edit box
  bool editToSlider_ = false;  // a typed value is moving the slider
  // The format's lock in force, and the values it replaced (restored when
  // the lock ends).
  TAudioLock lock_;
  int keptPosition_ = 0;
  int keptChannels_ = 0;
  int keptSampling_ = 0;
  // The last valid value of each cut box; an invalid text never reaches the engine.
  int cutBeginValid_ = 0;
  int cutEndValid_ = 0;
};

}  // namespace qnb
