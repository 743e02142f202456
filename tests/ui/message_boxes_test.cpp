/*
 * Tests the program's message boxes, its own info box with remembered choices, window raising and
 * the result-file menu, all under an offscreen QApplication. A call that shows a modal box is
 * driven by a ModalAnswerer created just before it. That answerer's 10 ms timer fires inside the
 * dialog's own event loop, finds the active modal widget and runs the armed answer, so the call
 * under test returns. InfoBoxStore gives each test a fresh INI file in a temporary folder. What
 * ShowInfoBox stores under a key therefore carries from one call to the next only within that
 * test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "Fixtures.h"
#include "ui/InfoCBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SysMenu.h"

namespace {

// argc and argv are static because QApplication keeps referring to them for its whole life. The
// application is created once per process, and later calls reuse it.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "qnb_tests_ui";
  static char* argv[] = {name, nullptr};
  // Widgets tests never need a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Answers the next modal dialog with `answer` as soon as it shows. Should none
// show within a bounded number of polls, or should one show while no answer
// is armed, the dialog is closed so that a test can never hang.
class ModalAnswerer {
 public:
  // The timer starts at once but fires only while an event loop runs, which in these tests is the
  // modal box's own exec loop.
  explicit ModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  int Answered() const { return answered_; }

 private:
  // After more than 500 polls with no modal widget (about five seconds), the timer stops for good.
  // The idle count is never reset, and every modal seen counts in answered_, including boxes that
  // are only closed.
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      if (++idlePolls_ > 500) timer_.stop();
      return;
    }
    ++answered_;
    if (answer_) {
      // answer_ is emptied before it is called, so it runs at most once. Any later modal box is
      // just closed.
      auto answer = std::exchange(answer_, nullptr);
      answer(modal);
    } else {
      modal->close();
    }
  }

  QTimer timer_;
  std::function<void(QWidget*)> answer_;
  int idlePolls_ = 0;
  int answered_ = 0;
};

// Matches the exact caption, including the ampersand mnemonic, and returns the first match or
// null. The callers click the result without checking it.
QAbstractButton* ButtonWithText(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_F(UiTest, ShowWarningIsAModalWarningWithTheProductCaption) {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  ModalAnswerer answerer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    modality = box->windowModality();
    box->button(QMessageBox::Ok)->click();
  });
  // The CR-LF in the message comes back in the box as a single line feed.
  qnb::ShowWarning(nullptr, "Cannot open an image:\r\nnot cached");
  EXPECT_EQ(answerer.Answered(), 1);
  EXPECT_EQ(caption, "Quenbrel");
  EXPECT_EQ(text, "Cannot open an image:\nnot cached");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST_F(UiTest, AskYesNoReturnsTrueOnlyForYes) {
  // Each round arms a fresh answerer for its own button.
  for (auto [button, expected] : {std::pair{QMessageBox::Yes, true}, {QMessageBox::No, false}}) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalAnswerer answerer([&, button = button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      box->button(button)->click();
    });
    EXPECT_EQ(qnb::AskYesNo(nullptr, "Terminate video compressing ?"), expected);
    EXPECT_EQ(icon, QMessageBox::Question);
  }
}

// Each row gives a button set, its captions in order, the Result for each button, and the Result
// when the form is closed without a button. For example, ibReplaceSkipKeep gives 20, 21 and 22 for
// its buttons but 2 when closed, the same value as Cancel in the other sets.
TEST_F(UiTest, InfoBoxButtonSets) {
  const struct {
    int set;
    QStringList captions;
    QList<int> results;
    int onClose;
  } cases[] = {
      {qnb::ibOk, {"&OK"}, {1}, 1},
      {qnb::ibOkCancel, {"&OK", "&Cancel"}, {1, 2}, 2},
      {qnb::ibYesNoCancel, {"&Yes", "&No", "&Cancel"}, {6, 7, 2}, 2},
      {qnb::ibYesNo, {"&Yes", "&No"}, {6, 7}, 7},
      {qnb::ibReplaceSkipKeep, {"&Replace", "&Skip", "&Keep Both"}, {20, 21, 22}, 2},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < c.captions.size(); ++i) {
      // A new form for each button, because clicking one ends that form.
      qnb::TInfoCBoxForm form(nullptr, "text", c.set, qnb::iiQuestion, 300);
      ASSERT_EQ(form.Buttons().size(), c.captions.size()) << c.set;
      EXPECT_EQ(form.windowTitle(), "Quenbrel");
      EXPECT_EQ(form.CheckBox()->text(), "  Don't show this message again");
      EXPECT_EQ(form.Buttons()[i]->text(), c.captions[i]) << c.set;
      form.Buttons()[i]->click();
      EXPECT_EQ(form.Result(), c.results[i]) << c.set << " button " << i;
    }
    qnb::TInfoCBoxForm form(nullptr, "text", c.set, qnb::iiInformation, 300);
    form.reject();
    EXPECT_EQ(form.Result(), c.onClose) << c.set;
  }
}

TEST_F(UiTest, InfoBoxHeightFollowsTheText) {
  qnb::TInfoCBoxForm shortBox(nullptr, "Short.", qnb::ibOk, qnb::iiInformation, 300);
  qnb::TInfoCBoxForm longBox(nullptr, QString("word ").repeated(80), qnb::ibOk, qnb::iiInformation,
                             300);
  // Both boxes keep the 300 width even though the long text needs more room, so the long text
  // grows the box in height instead.
  EXPECT_GE(shortBox.width(), 300);
  EXPECT_EQ(shortBox.width(), longBox.width());
  EXPECT_GT(longBox.height(), shortBox.height());
}

class InfoBoxStore : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    store_ = std::make_unique<QSettings>(QString::fromStdString((dir_ / "QNB.conf").string()),
                                         QSettings::IniFormat);
  }
  qnbtest::TempDir dir_;
  std::unique_ptr<QSettings> store_;
};

// Ticking the box and answering Yes stores "1" under the key. From then on ShowInfoBox returns
// irNotShown without showing anything.
TEST_F(InfoBoxStore, TickedBoxIsNeverShownAgain) {
  ModalAnswerer answerer([](QWidget* w) {
    auto* form = qobject_cast<qnb::TInfoCBoxForm*>(w);
    ASSERT_NE(form, nullptr);
    form->CheckBox()->setChecked(true);
    ButtonWithText(form, "&Yes")->click();
  });
  EXPECT_EQ(qnb::ShowInfoBox(nullptr, "Would you like to see it?", store_.get(), qnb::ibYesNo,
                             qnb::iiQuestion, 350, "ShowGetStarted"),
            qnb::irYes);
  EXPECT_EQ(store_->value("ShowGetStarted").toString(), "1");

  // With no answer armed, any box that does show is closed and counted, so Answered being 0 proves
  // that none appeared.
  ModalAnswerer unexpected(nullptr);  // closes any box that should not appear
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qnb::ShowInfoBox(nullptr, "again", store_.get(), qnb::ibYesNo, qnb::iiQuestion, 350,
                               "ShowGetStarted"),
              qnb::irNotShown);
  }
  EXPECT_EQ(unexpected.Answered(), 0);
}

// Unticked, the key holds "0" after each round, and the box is shown again in the next round.
TEST_F(InfoBoxStore, UntickedBoxStoresZeroAndShowsAgain) {
  for (int round = 0; round < 2; ++round) {
    ModalAnswerer answerer([](QWidget* w) { ButtonWithText(w, "&OK")->click(); });
    EXPECT_EQ(qnb::ShowInfoBox(nullptr, "Please note", store_.get(), qnb::ibOk, qnb::iiInformation,
                               400, "PlayWarning"),
              qnb::irOk);
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(store_->value("PlayWarning").toString(), "0");
  }
}

TEST_F(UiTest, BringToFrontRestoresAMinimizedWindow) {
  QWidget window;
  window.showMinimized();
  qnb::BringApplicationToFront(&window);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  // With no window given, ForceForegroundWindow reports failure.
  EXPECT_FALSE(qnb::ForceForegroundWindow(nullptr));
}

TEST_F(UiTest, FileMenuActions) {
  qnbtest::TempDir dir;
  const QString file = QString::fromStdString((dir / "result.mp3").string());
  std::ofstream(dir / "result.mp3") << "x";
  qnb::TSysMenuForm form;
  QList<QUrl> opened;
  form.openUrl = [&](const QUrl& url) {
    opened.append(url);
    return true;
  };
  // A path that does not exist gives no menu.
  EXPECT_EQ(form.BuildMenu(file + ".missing"), nullptr);

  std::unique_ptr<QMenu> menu(form.BuildMenu(file));
  ASSERT_NE(menu, nullptr);
  QList<QAction*> actions;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) actions.append(a);
  }
  // Going by what the triggers produce, the three entries open the file, open its folder and copy
  // its path to the clipboard.
  ASSERT_EQ(actions.size(), 3);
  actions[0]->trigger();
  actions[1]->trigger();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));
  actions[2]->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), file);

  // No application for the file: a warning names it.
  QStringList warnings;
  // When openUrl fails, the warning hook receives a text that contains the file's path.
  form.openUrl = [](const QUrl&) { return false; };
  form.showWarning = [&](QWidget*, const QString& text) { warnings << text; };
  actions[0]->trigger();
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(file)) << warnings[0].toStdString();
}

}  // namespace

namespace {

// A remembered choice answers in place of the box; a closed box is not remembered.
TEST_F(InfoBoxStore, ARememberedChoiceAnswersAfterwards) {
  {
    // Ticked but closed: the result is irCancel and nothing is remembered, which the next block
    // shows by its box appearing again.
    ModalAnswerer closer([](QWidget* w) {
      auto* form = qobject_cast<qnb::TInfoCBoxForm*>(w);
      ASSERT_NE(form, nullptr);
      form->CheckBox()->setChecked(true);
      form->reject();
    });
    EXPECT_EQ(qnb::ShowInfoBox(nullptr, "2 result files already exist.", store_.get(),
                               qnb::ibReplaceSkipKeep, qnb::iiQuestion, 350, "ExistingResults"),
              qnb::irCancel);
    EXPECT_EQ(closer.Answered(), 1);
  }
  {
    ModalAnswerer answerer([](QWidget* w) {
      auto* form = qobject_cast<qnb::TInfoCBoxForm*>(w);
      ASSERT_NE(form, nullptr);
      form->CheckBox()->setChecked(true);
      ButtonWithText(form, "&Keep Both")->click();
    });
    EXPECT_EQ(qnb::ShowInfoBox(nullptr, "2 result files already exist.", store_.get(),
                               qnb::ibReplaceSkipKeep, qnb::iiQuestion, 350, "ExistingResults"),
              qnb::irKeepBoth);
    EXPECT_EQ(answerer.Answered(), 1);
  }
  ModalAnswerer unexpected(nullptr);
  // The message text differs, but the same key still answers with the remembered choice and no box
  // is shown.
  EXPECT_EQ(qnb::ShowInfoBox(nullptr, "3 result files already exist.", store_.get(),
                             qnb::ibReplaceSkipKeep, qnb::iiQuestion, 350, "ExistingResults"),
            qnb::irKeepBoth);
  EXPECT_EQ(unexpected.Answered(), 0);
}

}  // namespace
