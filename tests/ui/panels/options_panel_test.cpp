#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <memory>

#include "PanelTestSupport.h"
#include "engine/CodecMap.h"
#include "engine/ConversionRecipe.h"
#include "engine/OutputFormats.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/PanelImage.h"

namespace qnb {
namespace {

// A text as shown: the mnemonic markers gone, "&&" one "&".
QString Shown(QString text) {
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(QLatin1Char('&'));
  return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

const QColor kRed(0xFF, 0x00, 0x00);

class OptionsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApp();
    panel = std::make_unique<TOptionsPanel>();
    menu = std::make_unique<QMenu>();
    panel->AddOptionsMenus(menu.get());
    format = Find<QComboBox>("FileFormatCombo");
    sampling = Find<QComboBox>("AudioSamplingCombo");
    channels = Find<QComboBox>("AudioChannelsCombo");
    slider = Find<QSlider>("AudioBitrateTrackBar");
    upDown = Find<QAbstractSpinBox>("AudioBitrateUpDown");
    edit = Find<QLineEdit>("AudioBitrateEdit");
    cut = Find<QCheckBox>("TrimCheckBox");
    cutBegin = Find<QLineEdit>("TrimBeginEdit");
    cutEnd = Find<QLineEdit>("TrimEndEdit");
  }

  template <typename T>
  T* Find(const char* name) {
    T* w = panel->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  QMenu* Submenu(const QString& title) {
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == title) return a->menu();
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return nullptr;
  }

  static QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  // Replaces the text key by key, as a user types: every partial text is a
  // change of its own.
  static void Type(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
  }
  // Replaces the text in one change, as pasting does.
  static void Paste(QLineEdit* e, const QString& text) {
    e->selectAll();
    e->insert(text);
  }

  static bool IsRed(const QLineEdit* e) { return e->palette().color(QPalette::Text) == kRed; }

  // The optionsChanged signals as "F" (full) and "L" (light), in order.
  static QString Kinds(const QSignalSpy& spy) {
    QString kinds;
    for (const auto& args : spy) kinds += args.at(0).toBool() ? QLatin1Char('F') : QLatin1Char('L');
    return kinds;
  }

  std::unique_ptr<TOptionsPanel> panel;
  std::unique_ptr<QMenu> menu;
  QComboBox *format, *sampling, *channels;
  QSlider* slider;
  QAbstractSpinBox* upDown;
  QLineEdit *edit, *cutBegin, *cutEnd;
  QCheckBox* cut;
};

TEST_F(OptionsPanelTest, StartsWithTheFixedContentsAndInitialValues) {
  EXPECT_EQ(panel->title(), " General Compression Options ");
  EXPECT_EQ(Items(format),
            QStringList({"Original", "MP3", "OGG", "AAC", "WMA", "AMR", "Opus", "FLAC", "M4A"}));
  EXPECT_EQ(Items(sampling), QStringList({"Original", "8000", "11025", "16000", "22050", "24000",
                                          "44100", "48000"}));
  EXPECT_EQ(Items(channels), QStringList({"Original", "Mono", "Stereo"}));
  EXPECT_EQ(format->currentIndex(), 0);
  EXPECT_EQ(sampling->currentIndex(), 0);
  EXPECT_EQ(channels->currentIndex(), 0);

  // The range of "Original": one every encoder takes as it is.
  EXPECT_EQ(slider->minimum(), 48);
  EXPECT_EQ(slider->maximum(), 320);
  EXPECT_EQ(slider->pageStep(), 8);
  EXPECT_EQ(slider->tickInterval(), 8);
  EXPECT_EQ(slider->value(), 112);
  EXPECT_EQ(edit->text(), "112");
  EXPECT_EQ(edit->maxLength(), 4);
  EXPECT_FALSE(cut->isChecked());
  EXPECT_EQ(Shown(cut->text()), "Cut audio, in msec (1000 msec=1 sec)");
  EXPECT_EQ(cutBegin->text(), "0");
  EXPECT_EQ(cutEnd->text(), "0");
  EXPECT_FALSE(cutBegin->isEnabled());
  EXPECT_FALSE(cutEnd->isEnabled());

  const TComprParams expected{0, 0, 112, 0, 0, 0, 0, 0};
  EXPECT_EQ(panel->ReadParams(), expected);

  QStringList labels;
  for (QLabel* l : panel->findChildren<QLabel*>())
    labels << (l->buddy() ? Shown(l->text()) : l->text());
  EXPECT_TRUE(
      labels.contains("The main compression option. Affects on the audio quality & file size."));
  EXPECT_TRUE(labels.contains("<-  File Size  ->"));
  for (const char* caption : {"File Format:", "Sampling, Hz:", "Channels:"})
    EXPECT_TRUE(labels.contains(caption)) << caption;
  auto* bitrateGroup = panel->findChild<QGroupBox*>("AudioBitrateGroup");
  ASSERT_NE(bitrateGroup, nullptr);
  EXPECT_EQ(bitrateGroup->title(), " Audio Bitrate, kbit/s ");
  // The pictures need the SVG support that setup.sh installs.
  for (const char* name : {"AudioBitrateImage", "SmallFileImage", "LargeFileImage"})
    EXPECT_TRUE(Find<TPanelImage>(name)->Loaded()) << name;
}

TEST_F(OptionsPanelTest, AmrLockShowsItsShapeGreysTheAudioControlsAndGivesBackTheValues) {
  slider->setValue(160);
  channels->setCurrentIndex(2);
  sampling->setCurrentIndex(6);  // 44100
  QMenu* channelsMenu = Submenu("Audio Channels");
  QMenu* samplingMenu = Submenu("Audio Sampling");
  const QList<QWidget*> greyed = {Find<QLabel>("AudioSamplingLabel"),
                                  sampling,
                                  Find<QLabel>("AudioChannelsLabel"),
                                  channels,
                                  Find<QWidget>("AudioBitrateImage"),
                                  slider,
                                  edit,
                                  upDown,
                                  Find<QWidget>("SmallFileImage"),
                                  Find<QWidget>("LargeFileImage")};

  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  format->setCurrentIndex(5);
  EXPECT_EQ(Kinds(spy), "F") << "one full change, not one per inner step";
  EXPECT_EQ(edit->text(), "12");
  EXPECT_EQ(slider->value(), 12);
  EXPECT_EQ(channels->currentText(), "Mono");
  EXPECT_EQ(sampling->currentText(), "8000");
  for (QWidget* w : greyed) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(channelsMenu->menuAction()->isEnabled());
  EXPECT_FALSE(samplingMenu->menuAction()->isEnabled());
  EXPECT_TRUE(format->isEnabled());
  EXPECT_TRUE(cut->isEnabled());
  EXPECT_TRUE(Submenu("&File Format")->menuAction()->isEnabled());
  const TComprParams amr{5, 0, 12, 1, 8000, 0, 0, 0};
  EXPECT_EQ(panel->ReadParams(), amr);

  // AMR again changes nothing.
  format->setCurrentIndex(5);
  Submenu("&File Format")->actions()[5]->trigger();
  EXPECT_EQ(panel->ReadParams(), amr);

  format->setCurrentIndex(1);  // MP3
  EXPECT_EQ(edit->text(), "160");
  EXPECT_EQ(slider->value(), 160);
  EXPECT_EQ(channels->currentText(), "Stereo");
  EXPECT_EQ(sampling->currentText(), "44100");
  for (QWidget* w : greyed) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(channelsMenu->menuAction()->isEnabled());
  EXPECT_TRUE(samplingMenu->menuAction()->isEnabled());

  // Another format without a lock keeps the values.
  format->setCurrentIndex(2);
  const TComprParams ogg{2, 0, 160, 2, 44100, 0, 0, 0};
  EXPECT_EQ(panel->ReadParams(), ogg);
}

// FLAC has no bit rate: only the bit-rate controls grey, and the channels
// and sampling stay the user's to choose (unlike AMR's fixed shape).
TEST_F(OptionsPanelTest, FlacGreysOnlyTheBitrateControls) {
  slider->setValue(160);
  channels->setCurrentIndex(2);
  sampling->setCurrentIndex(6);  // 44100
  QMenu* channelsMenu = Submenu("Audio Channels");
  QMenu* samplingMenu = Submenu("Audio Sampling");
  const QList<QWidget*> bitrateControls = {
      Find<QWidget>("AudioBitrateImage"), slider, edit, upDown, Find<QWidget>("SmallFileImage"),
      Find<QWidget>("LargeFileImage")};
  const QList<QWidget*> audioControls = {Find<QLabel>("AudioSamplingLabel"), sampling,
                                         Find<QLabel>("AudioChannelsLabel"), channels};

  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  Submenu("&File Format")->actions()[7]->trigger();  // FLAC, through the menu
  EXPECT_EQ(format->currentText(), "FLAC");
  EXPECT_EQ(Kinds(spy), "F");
  for (QWidget* w : bitrateControls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  for (QWidget* w : audioControls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(channelsMenu->menuAction()->isEnabled());
  EXPECT_TRUE(samplingMenu->menuAction()->isEnabled());
  EXPECT_EQ(panel->ReadParams(), (TComprParams{7, 0, 160, 2, 44100, 0, 0, 0}));

  // The channels and the rate still change while FLAC is shown.
  channels->setCurrentIndex(1);
  sampling->setCurrentIndex(7);
  EXPECT_EQ(panel->ReadParams(), (TComprParams{7, 0, 160, 1, 48000, 0, 0, 0}));

  // From AMR's fixed shape to FLAC: the user's channels and rate come back.
  format->setCurrentIndex(5);
  EXPECT_EQ(channels->currentText(), "Mono");
  EXPECT_EQ(sampling->currentText(), "8000");
  format->setCurrentIndex(7);
  EXPECT_EQ(channels->currentText(), "Mono");
  EXPECT_EQ(sampling->currentText(), "48000");
  EXPECT_EQ(slider->value(), 160);
  for (QWidget* w : audioControls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(slider->isEnabled());

  // Opus and M4A take a bit rate again.
  for (int index : {6, 8}) {
    format->setCurrentIndex(index);
    for (QWidget* w : bitrateControls) EXPECT_TRUE(w->isEnabled()) << index;
    EXPECT_EQ(panel->ReadParams(), (TComprParams{std::uint8_t(index), 0, 160, 1, 48000, 0, 0, 0}));
  }
}

TEST_F(OptionsPanelTest, BitrateTextOutsideTheRangeTurnsRedAndIsNotSent) {
  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  Paste(edit, "330");
  EXPECT_TRUE(IsRed(edit));
  EXPECT_EQ(edit->text(), "330");
  EXPECT_EQ(slider->value(), 112);
  EXPECT_EQ(Kinds(spy), "");
  EXPECT_EQ(panel->ReadParams().AudioBitrate, 112);

  for (const char* text : {"abc", "47", "-16", "321", "1 0"}) {
    Paste(edit, text);
    EXPECT_TRUE(IsRed(edit)) << text;
    EXPECT_EQ(slider->value(), 112) << text;
  }
  EXPECT_EQ(Kinds(spy), "");

  // Typed key by key, the valid "300" on the way is taken; the final "3000"
  // turns red, says what the box takes and leaves the slider there.
  Type(edit, "3000");
  EXPECT_TRUE(IsRed(edit));
  EXPECT_EQ(slider->value(), 300);
  EXPECT_EQ(edit->toolTip(), "Original takes 48 to 320 kbit/s");

  spy.clear();
  Type(edit, "200");
  EXPECT_FALSE(IsRed(edit));
  EXPECT_EQ(slider->value(), 200);
  EXPECT_EQ(edit->text(), "200");
  EXPECT_EQ(panel->ReadParams().AudioBitrate, 200);
  EXPECT_TRUE(Kinds(spy).endsWith('F'));

  // The arrow key steps by 4 from the accepted value; the slider follows.
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "204");
  EXPECT_EQ(slider->value(), 204);
  // After an invalid text the step starts from the last accepted value.
  Paste(edit, "999");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "200");
  EXPECT_FALSE(IsRed(edit));
  EXPECT_EQ(slider->value(), 200);

  // Leaving the box or pressing Enter keeps a red text as it is: the user
  // corrects it, the box does not guess.
  Paste(edit, "999");
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(upDown, &focusOut);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "999");
  EXPECT_TRUE(IsRed(edit));
  EXPECT_EQ(slider->value(), 200);

  // Moving the slider rewrites the box and clears the red.
  Paste(edit, "x");
  spy.clear();
  slider->setValue(64);
  EXPECT_EQ(edit->text(), "64");
  EXPECT_FALSE(IsRed(edit));
  EXPECT_EQ(Kinds(spy), "F");
}

TEST_F(OptionsPanelTest, CutTextsBelowOneHundredMillionAreAccepted) {
  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  QTest::mouseClick(cut, Qt::LeftButton);
  EXPECT_TRUE(cutBegin->isEnabled());
  EXPECT_TRUE(cutEnd->isEnabled());
  EXPECT_EQ(Kinds(spy), "LF");

  Type(cutEnd, "100000000");
  EXPECT_TRUE(IsRed(cutEnd));
  EXPECT_EQ(cutEnd->text(), "100000000") << "the overlong digit is shown, not dropped";
  EXPECT_EQ(panel->ReadParams().TrimE, 10000000) << "the last valid text on the way";
  spy.clear();
  Paste(cutEnd, "100000000");
  EXPECT_TRUE(IsRed(cutEnd));
  EXPECT_EQ(Kinds(spy), "");
  Paste(cutEnd, "99999999");
  EXPECT_FALSE(IsRed(cutEnd));
  EXPECT_EQ(panel->ReadParams().TrimE, 99999999);
  EXPECT_EQ(Kinds(spy), "LF") << "a valid text with the cut on: light, then full";

  Paste(cutBegin, "-1");
  EXPECT_TRUE(IsRed(cutBegin));
  Type(cutBegin, "1500");
  EXPECT_FALSE(IsRed(cutBegin));
  Paste(cutEnd, "1e5");
  EXPECT_TRUE(IsRed(cutEnd));
  // An invalid box gives its last valid value.
  const TComprParams p = panel->ReadParams();
  EXPECT_EQ(p.TrimB, 1500);
  EXPECT_EQ(p.TrimE, 99999999);

  // With the cut off the boxes are greyed and the record has no cut; a
  // valid text still reaches the engine lightly only.
  QTest::mouseClick(cut, Qt::LeftButton);
  EXPECT_FALSE(cutBegin->isEnabled());
  EXPECT_EQ(panel->ReadParams().TrimB, 0);
  EXPECT_EQ(panel->ReadParams().TrimE, 0);
  spy.clear();
  cutBegin->setText("10");
  EXPECT_EQ(Kinds(spy), "L");
}

TEST_F(OptionsPanelTest, MenuEntriesMirrorTheBoxes) {
  ASSERT_EQ(menu->actions().size(), 3);
  QMenu* formats = Submenu("&File Format");
  QMenu* chans = Submenu("Audio Channels");
  QMenu* rates = Submenu("Audio Sampling");
  struct Mirror {
    QMenu* menu;
    QComboBox* box;
  };
  for (const Mirror& m :
       {Mirror{formats, format}, Mirror{chans, channels}, Mirror{rates, sampling}}) {
    const QList<QAction*> entries = m.menu->actions();
    ASSERT_EQ(entries.size(), m.box->count());
    for (int i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i]->text(), m.box->itemText(i));
      EXPECT_TRUE(entries[i]->isCheckable());
      EXPECT_FALSE(entries[i]->statusTip().isEmpty());
    }
  }
  EXPECT_EQ(formats->actions()[1]->statusTip(), "Produce a MP3 audio file");
  EXPECT_EQ(formats->actions()[0]->statusTip(), "Do not change the source file format");
  EXPECT_EQ(formats->actions()[6]->statusTip(), "Produce an Opus audio file");
  EXPECT_EQ(formats->actions()[7]->statusTip(), "Produce a lossless FLAC audio file");
  EXPECT_EQ(formats->actions()[8]->statusTip(), "Produce an M4A audio file");
  EXPECT_EQ(chans->actions()[0]->statusTip(),
            "Use the same number of audio channels as the source file has");
  EXPECT_EQ(chans->actions()[2]->statusTip(), "Encode audio data by 2 stereo channels");
  EXPECT_EQ(rates->actions()[3]->statusTip(),
            "Encode audio by 16000 Hz sampling rate (medium quality)");
  EXPECT_EQ(rates->actions()[6]->statusTip(),
            "Encode audio by 44100 Hz sampling rate (CD quality)");
  EXPECT_EQ(rates->actions()[7]->statusTip(),
            "Encode audio by 48000 Hz sampling rate (high quality)");

  auto checked = [](QMenu* m) {
    int index = -1, count = 0;
    for (int i = 0; i < m->actions().size(); ++i)
      if (m->actions()[i]->isChecked()) index = i, ++count;
    return count == 1 ? index : -2;
  };
  EXPECT_EQ(checked(formats), 0);
  EXPECT_EQ(checked(chans), 0);
  EXPECT_EQ(checked(rates), 0);

  channels->setCurrentIndex(1);
  sampling->setCurrentIndex(4);
  format->setCurrentIndex(3);
  EXPECT_EQ(checked(chans), 1);
  EXPECT_EQ(checked(rates), 4);
  EXPECT_EQ(checked(formats), 3);

  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  formats->actions()[2]->trigger();
  EXPECT_EQ(format->currentText(), "OGG");
  chans->actions()[2]->trigger();
  EXPECT_EQ(channels->currentText(), "Stereo");
  rates->actions()[7]->trigger();
  EXPECT_EQ(sampling->currentText(), "48000");
  EXPECT_EQ(Kinds(spy), "FFF");
  EXPECT_EQ(checked(formats), 2);
  EXPECT_EQ(checked(chans), 2);
  EXPECT_EQ(checked(rates), 7);
  // Choosing the entry that is already shown still counts as a change.
  spy.clear();
  rates->actions()[7]->trigger();
  EXPECT_EQ(Kinds(spy), "F");

  formats->actions()[5]->trigger();  // AMR, through the menu
  EXPECT_EQ(checked(chans), 1);
  EXPECT_EQ(checked(rates), 1);
}

struct ApplyCase {
  const char* name;
  TComprParams params;
  // Expected afterwards.
  int slider;
  const char* format;
  const char* sampling;
  const char* channels;
  bool cutOn;
  const char* begin;
  const char* end;
};

class OptionsApplyTest : public OptionsPanelTest,
                         public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(OptionsApplyTest, ShowsTheRecord) {
  const ApplyCase& c = GetParam();
  // Earlier state the record replaces: bit rate 144, cut on, a red text.
  slider->setValue(144);
  cut->setChecked(true);
  cutBegin->setText("700");
  cutEnd->setText("900");
  Paste(edit, "144");
  Paste(edit, "999");

  QStringList applyingFlags;
  QObject::connect(panel.get(), &TOptionsPanel::optionsChanged, panel.get(),
                   [&] { applyingFlags << (panel->Applying() ? "yes" : "no"); });
  panel->ApplyParams(c.params);
  EXPECT_FALSE(panel->Applying());
  EXPECT_FALSE(applyingFlags.contains("no")) << "every signal during the apply says Applying()";

  EXPECT_EQ(slider->value(), c.slider);
  if (c.params.AudioBitrate > 0) {
    EXPECT_EQ(edit->text(), QString::number(c.slider));
    EXPECT_FALSE(IsRed(edit));
  }
  EXPECT_EQ(format->currentText(), c.format);
  EXPECT_EQ(sampling->currentText(), c.sampling);
  EXPECT_EQ(channels->currentText(), c.channels);
  EXPECT_EQ(cut->isChecked(), c.cutOn);
  EXPECT_EQ(cutBegin->isEnabled(), c.cutOn);
  EXPECT_EQ(cutBegin->text(), c.begin);
  EXPECT_EQ(cutEnd->text(), c.end);
}

// clang-format off
const ApplyCase kApplyCases[] = {
  // name                            record                           slider, format, sampling, channels, cut, begin, end
  {"SamplingZeroIsOriginal",        {1, 0, 128, 2, 0, 0, 0, 0},      128, "MP3", "Original", "Stereo", false, "0", "0"},
  {"HighBitrateShowsItself",        {1, 0, 320, 0, 44100, 0, 0, 0},  320, "MP3", "44100", "Original", false, "0", "0"},
  {"BitrateZeroLeavesTheSlider",    {3, 0, 0, 1, 22050, 0, 0, 0},    144, "AAC", "22050", "Mono", false, "0", "0"},
  {"CutOnShowsBothValues",          {2, 0, 96, 0, 0, 1000, 5000, 0}, 96, "OGG", "Original", "Original", true, "1000", "5000"},
  {"AmrShowsItsShape",              {5, 0, 12, 1, 8000, 0, 0, 0},    12, "AMR", "8000", "Mono", false, "0", "0"},
  {"FlacKeepsChannelsAndSampling",  {7, 0, 96, 2, 22050, 0, 0, 0},   96, "FLAC", "22050", "Stereo", false, "0", "0"},
  {"OpusShowsItsBitrate",           {6, 0, 24, 1, 0, 0, 0, 0},       24, "Opus", "Original", "Mono", false, "0", "0"},
  {"M4aShowsItsBitrate",            {8, 0, 320, 0, 48000, 0, 0, 0},  320, "M4A", "48000", "Original", false, "0", "0"},
  {"BitrateBelowTheFormatsShowsItsLowest", {1, 0, 20, 2, 0, 0, 0, 0}, 48, "MP3", "Original", "Stereo", false, "0", "0"},
  {"BitrateAboveTheFormatsShowsItsHighest", {4, 0, 500, 2, 0, 0, 0, 0}, 320, "WMA", "Original", "Stereo", false, "0", "0"},
  {"UnknownValuesShowOriginal",     {99, 0, 64, 7, 32000, 0, 0, 0},  64, "Original", "Original", "Original", false, "0", "0"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Records, OptionsApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsPanelTest, AppliedRecordsReadBackUnchanged) {
  const TComprParams records[] = {
      {0, 0, 112, 0, 0, 0, 0, 0},        {1, 0, 320, 2, 48000, 0, 0, 0},
      {4, 0, 64, 1, 16000, 0, 0, 0},     {2, 0, 32, 0, 11025, 10, 0, 0},
      {5, 0, 12, 1, 8000, 250, 9000, 0}, {3, 0, 256, 2, 0, 0, 99999999, 0},
      {6, 0, 32, 2, 24000, 0, 0, 0},     {7, 0, 144, 1, 44100, 0, 0, 0},
      {8, 0, 64, 0, 0, 1000, 2000, 0}};
  for (TComprParams p : records) {
    for (const int quality : {kBitRateMode, 0, 10}) {
      p.AudioQuality = quality;
      panel->ApplyParams(p);
      EXPECT_EQ(panel->ReadParams(), p)
          << int(p.FileFormat) << " " << p.AudioBitrate << " Q" << quality;
    }
  }
}

// The quality mode shows its own slider and box in the bit rate's places;
// a format without a quality scale greys them, and the bit rate stays for
// the way back.
TEST_F(OptionsPanelTest, QualityModeSwapsTheControlsAndGreysWhereTheFormatHasNoScale) {
  auto* qualitySlider = Find<QSlider>("AudioQualityTrackBar");
  auto* qualityBox = Find<QAbstractSpinBox>("AudioQualitySpin");
  auto* byQuality = Find<QAbstractButton>("QualityModeRadio");
  auto* byBitrate = Find<QAbstractButton>("BitrateModeRadio");
  auto* group = Find<QGroupBox>("AudioBitrateGroup");
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  format->setCurrentIndex(1);  // MP3
  slider->setValue(192);
  EXPECT_TRUE(slider->isVisible() && byBitrate->isChecked());
  EXPECT_FALSE(qualitySlider->isVisible());

  EXPECT_EQ(QKeySequence::mnemonic(byQuality->text()), QKeySequence(Qt::ALT | Qt::Key_Q));
  EXPECT_EQ(QKeySequence::mnemonic(byBitrate->text()), QKeySequence(Qt::ALT | Qt::Key_B));
  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  byQuality->click();
  EXPECT_TRUE(byQuality->isChecked());
  EXPECT_EQ(Kinds(spy), "F");
  EXPECT_TRUE(qualitySlider->isVisible() && qualityBox->isVisible());
  EXPECT_FALSE(slider->isVisible() || upDown->isVisible());
  EXPECT_EQ(Shown(group->title()).trimmed(), "Audio Quality, 0-10");
  QTest::keyClick(qualitySlider, Qt::Key_End);
  TComprParams expected{1, 0, 192, 0, 0, 0, 0, 0};
  expected.AudioQuality = 10;
  EXPECT_EQ(panel->ReadParams(), expected);
  // Alt+M reaches the quality box now.
  EXPECT_EQ(Find<QLabel>("AudioBitrateHint")->buddy(), qualityBox);

  for (const int noScale : {4, 5, 7}) {  // WMA, AMR, FLAC
    format->setCurrentIndex(noScale);
    EXPECT_FALSE(qualitySlider->isEnabled()) << noScale;
    EXPECT_FALSE(qualitySlider->toolTip().isEmpty()) << noScale;
  }
  format->setCurrentIndex(6);  // Opus
  EXPECT_TRUE(qualitySlider->isEnabled());

  byBitrate->click();
  EXPECT_TRUE(slider->isVisible());
  EXPECT_EQ(panel->ReadParams().AudioQuality, kBitRateMode);
  EXPECT_EQ(panel->ReadParams().AudioBitrate, 192);
}

// Leaving the lock while a record is applied must not put the values from
// before the lock over the record's own.
TEST_F(OptionsPanelTest, ApplyingWhileAmrIsShownKeepsTheRecordsValues) {
  format->setCurrentIndex(1);
  slider->setValue(192);
  format->setCurrentIndex(5);
  panel->ApplyParams({1, 0, 256, 2, 0, 0, 0, 0});
  EXPECT_EQ(panel->ReadParams(), (TComprParams{1, 0, 256, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_TRUE(channels->isEnabled());

  // A record without a bit rate keeps the one from before the lock.
  format->setCurrentIndex(5);
  panel->ApplyParams({3, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(slider->value(), 256);
}

TEST_F(OptionsPanelTest, ApplyingAmrOverAmrKeepsTheShapeAndGivesBackTheRecordsValues) {
  format->setCurrentIndex(1);
  slider->setValue(192);
  format->setCurrentIndex(5);
  panel->ApplyParams({5, 0, 112, 2, 44100, 0, 0, 0});
  EXPECT_EQ(panel->ReadParams(), (TComprParams{5, 0, 12, 1, 8000, 0, 0, 0}));
  EXPECT_FALSE(slider->isEnabled());
  format->setCurrentIndex(1);
  EXPECT_EQ(panel->ReadParams(), (TComprParams{1, 0, 112, 2, 44100, 0, 0, 0}));
  EXPECT_TRUE(slider->isEnabled());
}

// The bit rates each format offers are those its recipe asks the encoder
// for: the recipe takes a value at either end as it is and one beyond to
// that end.
TEST_F(OptionsPanelTest, BitrateRangeOfEachFormatIsTheRecipes) {
  TFileItem job;
  job.SourceFile = "/music/source.wav";
  job.AudioCodecName = "pcm_s16le";
  job.SampleRate = 44100;
  job.Channels = 2;
  const auto asked = [&](int format, int kbps) {
    TComprParams p;
    p.FileFormat = std::uint8_t(format);
    p.AudioBitrate = kbps;
    return RecipeBitRate(p, job, TCodecMap{});
  };
  for (const TOutputFormat& row : OutputFormats()) {
    if (!row.BitRateApplies) continue;
    format->setCurrentIndex(row.Index);
    const int low = slider->minimum();
    const int high = slider->maximum();
    EXPECT_EQ(low, panel->MinBitrate()) << row.DisplayName;
    EXPECT_EQ(high, panel->MaxBitrate()) << row.DisplayName;
    EXPECT_LT(low, high) << row.DisplayName;
    EXPECT_EQ(asked(row.Index, low), low * 1000) << row.DisplayName;
    EXPECT_EQ(asked(row.Index, high), high * 1000) << row.DisplayName;
    EXPECT_EQ(asked(row.Index, low - 1), low * 1000) << row.DisplayName;
    EXPECT_EQ(asked(row.Index, high + 1), high * 1000) << row.DisplayName;
    // The box takes exactly the same values.
    Paste(edit, QString::number(low));
    EXPECT_FALSE(IsRed(edit)) << row.DisplayName;
    EXPECT_EQ(panel->ReadParams().AudioBitrate, low);
    Paste(edit, QString::number(high));
    EXPECT_FALSE(IsRed(edit)) << row.DisplayName;
    EXPECT_EQ(panel->ReadParams().AudioBitrate, high);
    EXPECT_TRUE(edit->toolTip().isEmpty());
    for (int outside : {low - 1, high + 1}) {
      Paste(edit, QString::number(outside));
      EXPECT_TRUE(IsRed(edit)) << row.DisplayName << " " << outside;
      EXPECT_EQ(panel->ReadParams().AudioBitrate, high) << row.DisplayName << " " << outside;
      EXPECT_EQ(edit->toolTip(), QStringLiteral("%1 takes %2 to %3 kbit/s")
                                     .arg(QLatin1String(row.DisplayName))
                                     .arg(low)
                                     .arg(high));
    }
  }
}

TEST_F(OptionsPanelTest, FormatChangeMovesTheBitrateIntoTheNewRange) {
  format->setCurrentIndex(6);  // Opus
  slider->setValue(8);
  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  format->setCurrentIndex(1);  // MP3: 48 at the least
  EXPECT_EQ(slider->value(), 48);
  EXPECT_EQ(edit->text(), "48");
  EXPECT_EQ(panel->ReadParams().AudioBitrate, 48);
  EXPECT_EQ(Kinds(spy), "F");
  slider->setValue(320);
  format->setCurrentIndex(6);
  EXPECT_EQ(slider->value(), 320);
  Paste(edit, "500");
  EXPECT_FALSE(IsRed(edit));
  format->setCurrentIndex(4);  // WMA: 320 at the most
  EXPECT_EQ(edit->text(), "320");
  EXPECT_EQ(panel->ReadParams().AudioBitrate, 320);
}

TEST_F(OptionsPanelTest, LaysOutCleanlyAtNormalAndLargeFonts) {
  panel->resize(panel->sizeHint());
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  test::ExpectCleanLayout(panel.get());
  test::SavePicture(panel.get(), "panel-options.png");

  format->setCurrentIndex(5);
  test::SavePicture(panel.get(), "panel-options-amr.png");

  QFont big = panel->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  panel->setFont(big);
  panel->resize(panel->sizeHint());
  QCoreApplication::processEvents();
  test::ExpectCleanLayout(panel.get());
  test::SavePicture(panel.get(), "panel-options-large-font.png");
}

// The loudness group: its mode enables the controls it uses, every change is
// one full option change, and a record shows as it reads back.
TEST_F(OptionsPanelTest, LoudnessGroupReadsIntoAndShowsTheSettings) {
  auto* mode = Find<QComboBox>("LoudnessModeCombo");
  auto* target = Find<QDoubleSpinBox>("LoudnessTargetSpin");
  auto* ceiling = Find<QDoubleSpinBox>("TruePeakSpin");
  auto* album = Find<QCheckBox>("LoudnessAlbumCheck");
  EXPECT_EQ(panel->ReadParams().Loudness, lmOff);
  EXPECT_FALSE(target->isEnabled() || ceiling->isEnabled() || album->isEnabled());
  EXPECT_DOUBLE_EQ(target->value(), -16.0);
  EXPECT_DOUBLE_EQ(ceiling->value(), -1.0);

  QSignalSpy spy(panel.get(), &TOptionsPanel::optionsChanged);
  mode->setCurrentIndex(lmTarget);
  EXPECT_EQ(Kinds(spy), "F");
  EXPECT_TRUE(target->isEnabled() && ceiling->isEnabled() && album->isEnabled());
  target->setValue(-14.0);
  ceiling->setValue(-2.0);
  album->setChecked(true);
  TComprParams read = panel->ReadParams();
  EXPECT_EQ(read.Loudness, lmTarget);
  EXPECT_EQ(read.LoudnessTarget, -140);
  EXPECT_EQ(read.TruePeakCeiling, -20);
  EXPECT_TRUE(read.LoudnessAlbum);

  TComprParams tags = read;
  tags.Loudness = lmReplayGain;
  tags.LoudnessAlbum = false;
  spy.clear();
  panel->ApplyParams(tags);
  EXPECT_EQ(mode->currentIndex(), int(lmReplayGain));
  EXPECT_FALSE(target->isEnabled());
  EXPECT_TRUE(album->isEnabled());
  read = panel->ReadParams();
  EXPECT_EQ(read.Loudness, lmReplayGain);
  EXPECT_FALSE(read.LoudnessAlbum);
  EXPECT_EQ(read.LoudnessTarget, -140);
}

}  // namespace
}  // namespace qnb
