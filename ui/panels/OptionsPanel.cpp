// The options panel's controls and their layout; the reactions to them are
// in OptionsReactions.cpp.
#include "ui/panels/OptionsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "ui/panels/BitrateUpDown.h"
#include "ui/panels/LoudnessGroup.h"
#include "ui/panels/OptionChoices.h"
#include "ui/panels/PanelImage.h"

namespace qnb {

namespace {

constexpr int kInitialBitrate = 112;
constexpr int kBitratePage = 8;
constexpr int kBitrateStep = 4;
constexpr int kInitialQuality = 7;
// Room for one digit more than a valid cut value (8 digits), so that an
// overlong number shows up red instead of losing its last digit unseen.
constexpr int kCutEditLength = 9;

// A line edit as wide as its longest text of digits in its current font.
class TDigitsEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  QSize sizeHint() const override {
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    const QSize text(fm.horizontalAdvance(QString(maxLength(), QLatin1Char('8'))) + 4,
                     QLineEdit::sizeHint().height());
    QStyleOptionFrame option;
    initStyleOption(&option);
    return {style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).width(),
            text.height()};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QComboBox* NewBox(const char* name, const QStringList& texts, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(texts);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

QLabel* NewLabel(const QString& text, const char* name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TOptionsPanel::TOptionsPanel(QWidget* parent)
    : QGroupBox(tr(" General Compression Options "), parent) {
  setObjectName(QStringLiteral("OptionsPanel"));
  BuildControls();
  ConnectControls();
  UpdateMenuChecks();
  EnableAudioControls();
}

void TOptionsPanel::BuildControls() {
  formatBox_ = NewBox("FileFormatCombo", ChoiceTexts(FormatChoices()), this);
  samplingBox_ = NewBox("AudioSamplingCombo", ChoiceTexts(SamplingChoices()), this);
  channelsBox_ = NewBox("AudioChannelsCombo", ChoiceTexts(ChannelChoices()), this);
  formatLabel_ = NewLabel(tr("File Fo&rmat:"), "FileFormatLabel", formatBox_, this);
  samplingLabel_ = NewLabel(tr("&Sampling, Hz:"), "AudioSamplingLabel", samplingBox_, this);
  channelsLabel_ = NewLabel(tr("&Channels:"), "AudioChannelsLabel", channelsBox_, this);

  auto* boxes = new QFormLayout;
  boxes->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  boxes->addRow(formatLabel_, formatBox_);
  boxes->addRow(samplingLabel_, samplingBox_);
  boxes->addRow(channelsLabel_, channelsBox_);

  auto* top = new QHBoxLayout;
  top->addLayout(boxes);
  top->addWidget(BuildBitrateBox(), 1);

  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addLayout(BuildCutRow());
  loudness_ = new TLoudnessGroup(this);
  main->addWidget(loudness_);
  main->addStretch(1);
}

QWidget* TOptionsPanel::BuildBitrateBox() {
  auto* box = new QGroupBox(tr(" Audio Bitrate, kbit/s "), this);
  box->setObjectName(QStringLiteral("AudioBitrateGroup"));
  rateBox_ = box;

  bitrateImage_ = new TPanelImage(QStringLiteral(":/qnb/panels/bitrate.svg"), 2.0, box);
  bitrateImage_->setObjectName(QStringLiteral("AudioBitrateImage"));
  // Alt+M reaches the bit rate; "&&" is the one "&" on screen.
  auto* mainText = new QLabel(
      tr("The &main compression option. Affects on the audio quality && file size."), box);
  mainText->setObjectName(QStringLiteral("AudioBitrateHint"));
  mainText->setTextFormat(Qt::PlainText);
  mainText->setWordWrap(true);
  mainText_ = mainText;

  smallFileImage_ = new TPanelImage(QStringLiteral(":/qnb/panels/small-file.svg"), 1.2, box);
  smallFileImage_->setObjectName(QStringLiteral("SmallFileImage"));
  largeFileImage_ = new TPanelImage(QStringLiteral(":/qnb/panels/large-file.svg"), 1.6, box);
  largeFileImage_->setObjectName(QStringLiteral("LargeFileImage"));

  slider_ = new QSlider(Qt::Horizontal, box);
  slider_->setObjectName(QStringLiteral("AudioBitrateTrackBar"));
  // The range of the first format, "Original", until a format is chosen.
  const TFormatChoice& initial = FormatChoices().front();
  slider_->setRange(initial.MinKbps, initial.MaxKbps);
  slider_->setPageStep(kBitratePage);
  slider_->setTickInterval(kBitratePage);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setValue(kInitialBitrate);

  upDown_ = new TBitrateUpDown(box);
  upDown_->setObjectName(QStringLiteral("AudioBitrateUpDown"));
  upDown_->Edit()->setObjectName(QStringLiteral("AudioBitrateEdit"));
  upDown_->SetRange(initial.MinKbps, initial.MaxKbps);
  upDown_->SetStep(kBitrateStep);
  upDown_->SetPosition(kInitialBitrate);
  mainText->setBuddy(upDown_->Edit());

  BuildQualityControls(box);

  auto* sizeText = new QLabel(tr("<-  File Size  ->"), box);
  sizeText->setObjectName(QStringLiteral("FileSizeScale"));
  sizeText->setTextFormat(Qt::PlainText);
  sizeText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  auto* grid = new QGridLayout(box);
  auto* head = new QHBoxLayout;
  head->addWidget(bitrateImage_, 0, Qt::AlignTop);
  head->addWidget(mainText, 1);
  grid->addLayout(head, 0, 0, 1, 4);
  grid->addWidget(smallFileImage_, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(slider_, 1, 1);
  grid->addWidget(largeFileImage_, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(upDown_, 1, 3, Qt::AlignVCenter);
  // The quality controls take the same places; one mode's are shown at a time.
  grid->addWidget(qualitySlider_, 1, 1);
  grid->addWidget(qualityBox_, 1, 3, Qt::AlignVCenter);
  grid->addWidget(sizeText, 2, 1);
  grid->addLayout(BuildRateModeRow(box), 3, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  return box;
}

void TOptionsPanel::BuildQualityControls(QWidget* box) {
  qualitySlider_ = new QSlider(Qt::Horizontal, box);
  qualitySlider_->setObjectName(QStringLiteral("AudioQualityTrackBar"));
  qualitySlider_->setRange(0, kMaxAudioQuality);
  qualitySlider_->setPageStep(1);
  qualitySlider_->setTickInterval(1);
  qualitySlider_->setTickPosition(QSlider::TicksBelow);
  qualitySlider_->setValue(kInitialQuality);
  qualitySlider_->hide();

  qualityBox_ = new QSpinBox(box);
  qualityBox_->setObjectName(QStringLiteral("AudioQualitySpin"));
  qualityBox_->setRange(0, kMaxAudioQuality);
  qualityBox_->setValue(kInitialQuality);
  qualityBox_->hide();
}

QLayout* TOptionsPanel::BuildRateModeRow(QWidget* box) {
  bitrateMode_ = new QRadioButton(tr("&Bit rate"), box);
  bitrateMode_->setObjectName(QStringLiteral("BitrateModeRadio"));
  bitrateMode_->setToolTip(tr("A constant bit rate: the size is known in advance"));
  bitrateMode_->setChecked(true);
  qualityMode_ = new QRadioButton(tr("&Quality (VBR)"), box);
  qualityMode_->setObjectName(QStringLiteral("QualityModeRadio"));
  qualityMode_->setToolTip(
      tr("A quality level from 0 (smallest) to 10 (best): the encoder spends bits where the "
         "music needs them. MP3, OGG, AAC, M4A and Opus"));
  auto* row = new QHBoxLayout;
  row->addWidget(bitrateMode_);
  row->addWidget(qualityMode_);
  row->addStretch(1);
  return row;
}

QLineEdit* TOptionsPanel::NewCutEdit(const char* name, const QString& hint) {
  auto* edit = new TDigitsEdit(QStringLiteral("0"), this);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(kCutEditLength);
  edit->setToolTip(hint);
  edit->setEnabled(false);
  edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return edit;
}

QLayout* TOptionsPanel::BuildCutRow() {
  cutBox_ = new QCheckBox(tr("C&ut audio, in msec (1000 msec=1 sec)"), this);
  cutBox_->setObjectName(QStringLiteral("TrimCheckBox"));
  cutBegin_ = NewCutEdit("TrimBeginEdit", tr("Begin of the part to keep, msec"));
  cutEnd_ = NewCutEdit("TrimEndEdit", tr("End of the part to keep, msec (0: to the end)"));

  auto* row = new QHBoxLayout;
  row->addWidget(cutBox_);
  row->addWidget(cutBegin_);
  row->addWidget(cutEnd_);
  row->addStretch(1);
  return row;
}

void TOptionsPanel::ConnectControls() {
  connect(formatBox_, &QComboBox::currentIndexChanged, this, [this] {
    UpdateMenuChecks();
    FormatChanged();
  });
  for (QComboBox* box : {samplingBox_, channelsBox_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] {
      UpdateMenuChecks();
      Emit(true);
    });
  }
  connect(slider_, &QSlider::valueChanged, this, &TOptionsPanel::SliderChanged);
  connect(qualitySlider_, &QSlider::valueChanged, this, &TOptionsPanel::QualityChanged);
  connect(qualityBox_, &QSpinBox::valueChanged, qualitySlider_, &QSlider::setValue);
  connect(qualityMode_, &QRadioButton::toggled, this, &TOptionsPanel::RateModeChanged);
  connect(upDown_->Edit(), &QLineEdit::textChanged, this, &TOptionsPanel::BitrateTextChanged);
  connect(cutBox_, &QCheckBox::toggled, this, &TOptionsPanel::CutToggled);
  for (QLineEdit* edit : {cutBegin_, cutEnd_})
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { CutTextChanged(edit); });
  connect(loudness_, &TLoudnessGroup::changed, this, [this] { Emit(true); });
}

QLineEdit* TOptionsPanel::BitrateEdit() const { return upDown_->Edit(); }

TComprParams TOptionsPanel::ReadParams() const {
  TComprParams p;
  p.FileFormat = std::uint8_t(std::max(0, formatBox_->currentIndex()));
  p.AudioBitrate = slider_->value();
  p.AudioQuality = QualityChosen() ? qualitySlider_->value() : kBitRateMode;
  p.AudioChannels = std::uint8_t(std::max(0, channelsBox_->currentIndex()));
  const int sampling = samplingBox_->currentIndex();
  p.AudioSampling = sampling > 0 ? SamplingChoices()[std::size_t(sampling)].Hz : 0;
  if (cutBox_->isChecked()) {
    p.TrimB = cutBeginValid_;
    p.TrimE = cutEndValid_;
  }
  loudness_->Read(p);
  return p;
}

}  // namespace qnb
