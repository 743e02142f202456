// The window's first idle pass: the quick-start guide of the first starts,
// the start counter, the splash and the "Getting Started" question.
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "WindowTestSupport.h"
#include "common/Settings.h"
#include "ui/AboutBox.h"
#include "ui/HelpLinks.h"
#include "ui/MainActions.h"

namespace qnbtest {
namespace {

// Fixture for the window's first start-up pass. Each test writes the start counter into the
// settings store before building a window, so that window's first idle pass reads it.
class StartUpTest : public WindowTest {
 protected:
  // Writes both values into the store. ShowGetStarted is set to false on every call, so the
  // question in the later tests appears with that value stored.
  void SetCounter(int value) {
    auto store = qnb::OpenSettingsStore();
    qnb::WriteSetting(store.get(), "StartCtr", value);
    qnb::WriteSetting(store.get(), "ShowGetStarted", false);
  }
  int Counter() {
    auto store = qnb::OpenSettingsStore();
    // The default of -1 is a value the window never writes, so a missing counter shows up as -1
    // instead of looking like a count.
    return qnb::ReadSetting(store.get(), "StartCtr", -1);
  }
  QUrl Guide() const {
    // Builds the guide URL from the application directory plus a trailing slash, the base the
    // window's help requests are expected to match exactly.
    return qnb::GettingStartedUrl(QCoreApplication::applicationDirPath() + "/");
  }
  void ShowWithSplash() {
    const QString server = QString::fromStdString((PrivateHome() / "runtime" / "startup").string());
    window = std::make_unique<qnb::TMainForm>(desk.Hooks(server));
    // The splash is held through a QPointer, which turns null once the box deletes itself, so the
    // first test can wait on isNull().
    splash = new qnb::TAboutBox(qnb::TAboutBox::amSplash);
    splash->show();
    window->SetSplash(splash);
    window->show();
    // An ASSERT inside a void helper only leaves the helper; the calling test keeps running after
    // a timeout.
    ASSERT_TRUE(WaitUntil([this] { return window->FirstPassDone(); }, kListWaitMs));
  }
  QPointer<QWidget> splash;
};

TEST_F(StartUpTest, FirstStartsOpenTheGuideAndCountUpToThree) {
  SetCounter(0);
  for (int start = 1; start <= 4; ++start) {
    // desk is reset on each start so that helpPages, opened and infoBoxes record that start alone.
    // The settings store is not reset, so the counter carries over from start to start.
    desk = {};
    ShowWithSplash();
    // The splash closes itself (it deletes on close) at the first idle pass.
    EXPECT_TRUE(WaitUntil([this] { return splash.isNull(); }, kListWaitMs));
    const bool early = start <= 3;
    EXPECT_EQ(desk.helpPages, early ? std::vector<QUrl>{Guide()} : std::vector<QUrl>{}) << start;
    EXPECT_TRUE(desk.opened.empty()) << start;
    EXPECT_EQ(desk.infoBoxes.size(), early ? 0u : 1u) << start;
    window.reset();
    // The counter is read after the window is destroyed. Starting from 0, starts 1, 2 and 3 leave
    // 1, 2 and 3; start 4 finds 3 and leaves it unchanged, hence the std::min.
    EXPECT_EQ(Counter(), std::min(start, 3)) << start;
  }
}

TEST_F(StartUpTest, GettingStartedQuestionAnsweredYesOpensTheGuide) {
  SetCounter(3);
  // A counter of 3 skips the guide and asks the question instead; answering irYes must still open
  // the guide page.
  desk.infoAnswer = qnb::irYes;
  ShowWithSplash();
  ASSERT_EQ(desk.infoBoxes.size(), 1u);
  EXPECT_EQ(desk.infoBoxes[0], "Would you like to see the \"Getting Started\" dialog?\r\n");
  EXPECT_EQ(desk.helpPages, std::vector<QUrl>{Guide()});
  // The counter is not written from three on.
  window.reset();
  EXPECT_EQ(Counter(), 3);
}

TEST_F(StartUpTest, HelpCommandsShowTheirTopicsInTheHelpWindow) {
  SetCounter(3);
  Open();
  const qnb::TMainActions& a = window->Actions();
  const std::pair<QAction*, const char*> topics[] = {
      {a.HelpContentsAction, "contents"},
      {a.HelpLicenseAction, "license"},
      {a.HelpUpdateCodecsAction, "playing"},
      {a.HelpSupportAction, "troubleshooting"},
  };
  for (const auto& [action, anchor] : topics) {
    // Cleared before each trigger so exactly one recorded page can belong to the action just
    // triggered.
    desk.helpPages.clear();
    action->trigger();
    ASSERT_EQ(desk.helpPages.size(), 1u) << anchor;
    EXPECT_TRUE(desk.helpPages[0].isLocalFile()) << anchor;
    EXPECT_EQ(desk.helpPages[0].fragment(), anchor);
  }
  desk.helpPages.clear();
  a.HelpGettingStartedAction->trigger();
  EXPECT_EQ(desk.helpPages, std::vector<QUrl>{Guide()});
  // Nothing goes to a browser or a mail program: the maker's pages do not exist.
  EXPECT_TRUE(desk.opened.empty());
  EXPECT_EQ(window->windowTitle(), "Quenbrel 2021");
  EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(StartUpTest, HelpMenuHoldsOnlyEntriesThatWork) {
  SetCounter(3);
  Open();
  QStringList entries;
  // Scans the menu bar for the "&Help" submenu and collects its entry texts, skipping separators,
  // so the comparison checks both which entries exist and their order.
  for (QAction* action : window->menuBar()->actions())
    if (action->menu() && action->text() == "&Help")
      for (QAction* entry : action->menu()->actions())
        if (!entry->isSeparator()) entries << entry->text();
  EXPECT_EQ(entries, QStringList({"&Contents...", "Getting Started...", "&Update Codecs...",
                                  "&Support...", "&License Agreement", "&About..."}));
}

}  // namespace
}  // namespace qnbtest
