// The Batch Options dialog: its enabling rules, the example name, the
// recent folders, each refusal of OK and the overwrite question (answered,
// and switched off in the real message box); and the window's naming page
// and its use of the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "WindowTestSupport.h"
#include "panels/PanelTestSupport.h"
#include "ui/MainActions.h"
#include "ui/dialogs/BatchOptionsForm.h"
#include "ui/panels/NamingPanel.h"
#include "ui/widgets/DestFolderChooser.h"

namespace qnbtest {
namespace {

using qnb::TBatchOptionsForm;
using qnb::TBatchProcOptions;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class BatchOptionsTest : public WindowTest {
 protected:
  std::unique_ptr<TBatchOptionsForm> Make(const TBatchProcOptions& options,
                                          const QString& sample = {}) {
    qnb::TBatchOptionsInput input;
    input.Options = options;
    input.ProfileNames = {"Speech", "Music"};
    input.SampleSource = sample;
    input.FallbackFolder = "/fallback";
    input.ProfilePath = [this](const QString& name) {
      const fs::path p = profiles / (name.toStdString() + ".acp");
      return fs::exists(p) ? Q(p) : QString();
    };
    store = qnb::OpenSettingsStore();
    input.Store = store.get();
    return std::make_unique<TBatchOptionsForm>(input, desk.Hooks(""));
  }

  template <typename T>
  static T* Find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Presses OK; true when the dialog closed accepting.
  static bool PressOk(TBatchOptionsForm& form) {
    QTest::mouseClick(Find<QPushButton>(&form, "OKBtn"), Qt::LeftButton);
    return form.result() == QDialog::Accepted;
  }

  std::unique_ptr<QSettings> store;
};

// The example for a table of option sets, set through the controls.
struct ExampleCase {
  int prefix, suffix;
  const char* prefixText;
  const char* suffixText;
  int prefixNumber, suffixNumber;
  bool keepName, zeros;
  int digits;
  const char* example;
};

TEST_F(BatchOptionsTest, ExampleNameFollowsTheControls) {
  const ExampleCase cases[] = {
      {1, 0, "qnb_", "", 1, 1, true, false, 4, "qnb_filename"},
      {2, 0, "", "", 5, 1, true, true, 3, "005filename"},
      {2, 0, "", "", 12345, 1, true, true, 4, "12345filename"},
      {0, 2, "", "", 1, 42, true, false, 4, "filename42"},
      {1, 2, "a", "", 1, 7, false, true, 4, "a0007"},
      {0, 1, "", "_small", 1, 1, true, false, 4, "filename_small"},
      {2, 2, "", "", 3, 9, true, true, 2, "03filename09"},
      {0, 0, "", "", 1, 1, true, true, 6, "filename"},  // zeros off without a number
  };
  for (const ExampleCase& c : cases) {
    auto form = Make({});
    Find<QComboBox>(form.get(), "PrefixCombo")->setCurrentIndex(c.prefix);
    Find<QComboBox>(form.get(), "SuffixCombo")->setCurrentIndex(c.suffix);
    Find<QLineEdit>(form.get(), "PrefixTextEdit")->setText(c.prefixText);
    Find<QLineEdit>(form.get(), "SuffixTextEdit")->setText(c.suffixText);
    Find<QSpinBox>(form.get(), "PrefixInitNEdit")->setValue(c.prefixNumber);
    Find<QSpinBox>(form.get(), "SuffixInitNEdit")->setValue(c.suffixNumber);
    Find<QCheckBox>(form.get(), "OrigFNameCheckBox")->setChecked(c.keepName);
    Find<QCheckBox>(form.get(), "LeadZerCheckBox")->setChecked(c.zeros);
    Find<QSpinBox>(form.get(), "NumDigEdit")->setValue(c.digits);
    EXPECT_EQ(form->ExampleText(), c.example);
    EXPECT_EQ(Find<QLabel>(form.get(), "ExampleResText")->text(), c.example);
  }
}

TEST_F(BatchOptionsTest, EnablingRulesOfTheNameGroup) {
  auto form = Make({});
  auto* prefix = Find<QComboBox>(form.get(), "PrefixCombo");
  auto* suffix = Find<QComboBox>(form.get(), "SuffixCombo");
  auto* zeros = Find<QCheckBox>(form.get(), "LeadZerCheckBox");
  const auto enabled = [&](const char* name) {
    return Find<QWidget>(form.get(), name)->isEnabled();
  };
  struct Case {
    int prefix, suffix;
    bool zerosChecked;
    bool prefixText, prefixNumber, suffixText, suffixNumber, zerosOn, digitsOn;
  };
  const Case cases[] = {
      {0, 0, true, false, false, false, false, false, false},
      {1, 0, true, true, false, false, false, false, false},
      {2, 0, false, false, true, false, false, true, false},
      {2, 0, true, false, true, false, false, true, true},
      {0, 1, true, false, false, true, false, false, false},
      {1, 2, true, true, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    prefix->setCurrentIndex(c.prefix);
    suffix->setCurrentIndex(c.suffix);
    zeros->setChecked(c.zerosChecked);
    const std::string at = std::to_string(c.prefix) + "/" + std::to_string(c.suffix);
    EXPECT_EQ(enabled("PrefixTextEdit"), c.prefixText) << at;
    EXPECT_EQ(enabled("PrefixInitNEdit"), c.prefixNumber) << at;
    EXPECT_EQ(enabled("SuffixTextEdit"), c.suffixText) << at;
    EXPECT_EQ(enabled("SuffixInitNEdit"), c.suffixNumber) << at;
    EXPECT_EQ(enabled("LeadZerCheckBox"), c.zerosOn) << at;
    EXPECT_EQ(enabled("NumDigEdit"), c.digitsOn) << at;
  }
  // The profile and interface groups are shown greyed.
  for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
    const bool greyed = group->title() == " Profile " || group->title() == " Interface ";
    EXPECT_EQ(group->isEnabled(), !greyed) << group->title().toStdString();
  }
}

TEST_F(BatchOptionsTest, LoadsTheOptionsAndGivesThemBack) {
  TBatchProcOptions o;
  o.DestFolder = "/out/music/";
  o.DestFolderList = "/out/old\r\n/out/music";
  o.KeepSourceName = false;
  o.PrefixType = 2;
  o.SuffixType = 1;
  o.PrefixText = "p";
  o.SuffixText = "_s";
  o.PrefixStartNumber = 17;
  o.SuffixStartNumber = 3;
  o.LeadingZeros = true;
  o.NumberDigits = 5;
  o.UIMode = 1;
  auto form = Make(o);
  EXPECT_TRUE(form->Destination().OtherChosen());
  EXPECT_EQ(form->Destination().ShownFolder(), "/out/music");
  const TBatchProcOptions back = form->Options();
  TBatchProcOptions expected = o;
  expected.DestFolderList = "/out/old\r\n/out/music";
  EXPECT_EQ(back, expected);
  EXPECT_EQ(form->ExampleText(), "00017_s");

  // An interface mode the box does not offer shows its first entry and is
  // given back as 0.
  o.UIMode = 2;
  EXPECT_EQ(Make(o)->Options().UIMode, 0);
}

TEST_F(BatchOptionsTest, EachRefusalOfOkKeepsTheDialogOpen) {
  // No profile entry selected.
  {
    auto form = Make({});
    Find<QComboBox>(form.get(), "ProfileCombo")->setCurrentIndex(-1);
    EXPECT_FALSE(PressOk(*form));
  }
  // A profile file that is gone.
  const fs::path elsewhere = dir / "elsewhere.acp";
  std::ofstream(elsewhere) << "FileFormat=1\r\n";
  {
    TBatchProcOptions o;
    o.Profile = elsewhere.string();
    auto form = Make(o);
    EXPECT_EQ(Find<QComboBox>(form.get(), "ProfileCombo")->currentText(), Q(elsewhere));
    fs::remove(elsewhere);
    EXPECT_FALSE(PressOk(*form));
  }
  // "Other:" with no folder: the folder dialog opens at once; cancelled.
  {
    auto form = Make({});
    QTest::mouseClick(Find<QRadioButton>(form.get(), "DestFolderBtn"), Qt::LeftButton);
    EXPECT_EQ(desk.folderDialogs, std::vector<QString>{"/fallback"});
    EXPECT_TRUE(form->Destination().OtherChosen());
    EXPECT_TRUE(Find<QComboBox>(form.get(), "DestFolderCombo")->isEnabled());
    EXPECT_FALSE(PressOk(*form));
  }
  // Names that cannot differ.
  {
    TBatchProcOptions o;
    o.PrefixType = 0;
    o.SuffixType = 1;
    o.SuffixText = "_x";
    o.KeepSourceName = false;
    EXPECT_FALSE(PressOk(*Make(o)));
  }
  // A result named like its source, refused with No.
  TBatchProcOptions same;
  same.PrefixType = 0;
  desk.infoAnswer = qnb::irNo;
  EXPECT_FALSE(PressOk(*Make(same, "/music/song.wav")));

  EXPECT_EQ(desk.warnings,
            (std::vector<QString>{
                "Compresssion profile is not selected", "Cannot load file " + Q(elsewhere),
                "Destination folder is not selected", "Resulting file names will not differ"}));
  ASSERT_EQ(desk.infoBoxes.size(), 1u);
  EXPECT_EQ(desk.infoSettings[0], "ConfirmBatchOverwrite");
  EXPECT_EQ(desk.infoBoxes[0], qnb::kOverwriteQuestion);
}

TEST_F(BatchOptionsTest, OverwriteQuestionYesOrSwitchedOffProceeds) {
  TBatchProcOptions same;
  same.PrefixType = 0;
  // Default options never ask.
  EXPECT_TRUE(PressOk(*Make({}, "/music/song.wav")));
  EXPECT_TRUE(desk.infoBoxes.empty());
  // Asked with a job selected and with none.
  desk.infoAnswer = qnb::irYes;
  EXPECT_TRUE(PressOk(*Make(same, "/music/song.wav")));
  EXPECT_TRUE(PressOk(*Make(same)));
  EXPECT_EQ(desk.infoBoxes.size(), 2u);
  // A box switched off answers 0: proceed.
  desk.infoAnswer = qnb::irNotShown;
  EXPECT_TRUE(PressOk(*Make(same, "/music/song.wav")));
}

TEST_F(BatchOptionsTest, RealOverwriteBoxSwitchedOffIsNotShownAgain) {
  TBatchProcOptions same;
  same.PrefixType = 0;
  // The real message box: tick "Don't show this message again", answer Yes.
  auto form = Make(same, "/music/song.wav");
  qnb::TDesktopHooks real = qnb::DesktopHooks();
  qnb::TBatchOptionsInput input;
  input.Options = same;
  input.SampleSource = "/music/song.wav";
  input.Store = store.get();
  form = std::make_unique<TBatchOptionsForm>(input, real);
  int shown = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<qnb::TInfoCBoxForm*>(QApplication::activeModalWidget());
    if (!box) return;
    ++shown;
    box->CheckBox()->setChecked(true);
    box->Buttons().first()->click();  // "&Yes"
  });
  answer.start();
  EXPECT_TRUE(PressOk(*form));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(qnb::ReadSetting(store.get(), "ConfirmBatchOverwrite", false));
  // Switched off: the next OK proceeds without showing anything.
  form = std::make_unique<TBatchOptionsForm>(input, real);
  EXPECT_TRUE(PressOk(*form));
  EXPECT_EQ(shown, 1);
}

TEST_F(BatchOptionsTest, AStoredProfileFileThatIsGoneIsForgotten) {
  TBatchProcOptions o;
  o.Profile = "/nowhere/gone.acp";
  auto form = Make(o);
  EXPECT_EQ(Find<QComboBox>(form.get(), "ProfileCombo")->currentIndex(), 0);
  EXPECT_TRUE(PressOk(*form));
  EXPECT_EQ(form->Options().Profile, "");
  // A listed profile is chosen by name.
  o.Profile = "/elsewhere/Music.acp";
  EXPECT_EQ(Make(o)->Options().Profile, "Music");
}

TEST_F(BatchOptionsTest, RecentFoldersKeepTwentyNewestFirst) {
  QStringList folders;
  for (int i = 1; i <= 21; ++i) folders = qnb::WithRecentFolder(folders, QString("/f%1/").arg(i));
  ASSERT_EQ(folders.size(), 20);
  EXPECT_EQ(folders.first(), "/f21");
  EXPECT_EQ(folders.last(), "/f2");
  folders = qnb::WithRecentFolder(folders, "/f10");
  EXPECT_EQ(folders.first(), "/f10");
  EXPECT_EQ(folders.size(), 20);
  EXPECT_EQ(qnb::FolderListLines(qnb::FolderListText(folders)), folders);

  // Through the dialog's "...": the 21st folder drops the oldest.
  auto form = Make({});
  QTest::mouseClick(Find<QRadioButton>(form.get(), "DestFolderBtn"), Qt::LeftButton);
  for (int i = 1; i <= 21; ++i) {
    desk.folderAnswer = QString("/f%1").arg(i);
    QTest::mouseClick(Find<QToolButton>(form.get(), "SelectFolderBtn"), Qt::LeftButton);
  }
  auto* box = Find<QComboBox>(form.get(), "DestFolderCombo");
  EXPECT_EQ(box->count(), 20);
  EXPECT_EQ(box->currentText(), "/f21");
  EXPECT_EQ(box->itemText(19), "/f2");
  EXPECT_EQ(box->toolTip(), "/f21");
  // The folder dialog starts in the folder shown.
  EXPECT_EQ(desk.folderDialogs.back(), "/f20");
  // Choosing an entry moves it to the top.
  box->activated(5);
  EXPECT_EQ(box->itemText(0), "/f16");
  EXPECT_EQ(form->Options().DestFolder, "/f16/");
  EXPECT_EQ(qnb::FolderListLines(form->Options().DestFolderList).size(), 20);
}

TEST_F(BatchOptionsTest, DialogIsLaidOutWithoutCuts) {
  auto form = Make({});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (QGroupBox* group : form->findChildren<QGroupBox*>()) qnb::test::ExpectCleanLayout(group);
}

// The window's naming page and the dialog opened from it.
TEST_F(BatchOptionsTest, WindowPageDestinationAndDialog) {
  Open();
  qnb::TNamingPanel& page = window->NamingPage();
  EXPECT_EQ(page.ExampleText(), "qnb_filename");
  auto* other = page.findChild<QRadioButton*>("DestFolderBtn");
  // "Other:" with the folder dialog cancelled goes back to "Source".
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_FALSE(page.Destination().OtherChosen());
  EXPECT_EQ(window->Naming().DestFolder, "");
  desk.folderAnswer = Q(dir.path());
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(window->Naming().DestFolder, dir.path().string());
  EXPECT_EQ(window->Naming().DestFolderList, dir.path().string());
  QTest::mouseClick(page.findChild<QRadioButton*>("SrcFolderBtn"), Qt::LeftButton);
  EXPECT_EQ(window->Naming().DestFolder, "");
  EXPECT_EQ(window->Naming().DestFolderList, dir.path().string());

  // The dialog, confirmed: the window takes its options.
  desk.dialogDriver = [](QDialog* d) {
    auto* form = qobject_cast<TBatchOptionsForm*>(d);
    EXPECT_NE(form, nullptr);
    if (!form) return int(QDialog::Rejected);
    form->findChild<QComboBox*>("SuffixCombo")->setCurrentIndex(2);
    form->accept();
    return form->result();
  };
  QTest::mouseClick(page.OptionsButton(), Qt::LeftButton);
  EXPECT_EQ(window->Naming().SuffixType, qnb::npNumber);
  EXPECT_EQ(page.ExampleText(), "qnb_filename1");
  // Cancelled: nothing changes; the Options menu entry opens it too.
  desk.dialogDriver = nullptr;
  window->Actions().OptBatchOptionsAction->trigger();
  EXPECT_EQ(window->Naming().SuffixType, qnb::npNumber);
  EXPECT_TRUE(desk.warnings.empty());

  // Stored at exit, shown at the next start.
  window.reset();
  Open();
  EXPECT_EQ(window->Naming().SuffixType, qnb::npNumber);
  EXPECT_EQ(window->NamingPage().ExampleText(), "qnb_filename1");
  EXPECT_EQ(window->NamingPage().Destination().Folders(), QStringList{Q(dir.path())});
}

}  // namespace
}  // namespace qnbtest
