// The window's first idle pass: the quick-start guide of the first starts,
// the start counter, the splash and the "Getting Started" question.
#include <QPointer>

#include "WindowTestSupport.h"
#include "common/Settings.h"
#include "ui/AboutBox.h"
#include "ui/HelpLinks.h"
#include "ui/MainActions.h"

namespace qnbtest {
namespace {

class StartUpTest : public WindowTest {
 protected:
  void SetCounter(int value) {
    auto store = qnb::OpenSettingsStore();
    qnb::WriteSetting(store.get(), "StartCtr", value);
    qnb::WriteSetting(store.get(), "ShowGetStarted", false);
  }
  int Counter() {
    auto store = qnb::OpenSettingsStore();
    return qnb::ReadSetting(store.get(), "StartCtr", -1);
  }
  QUrl Guide() const {
    return qnb::GettingStartedUrl(QCoreApplication::applicationDirPath() + "/");
  }
  void ShowWithSplash() {
    const QString server = QString::fromStdString((PrivateHome() / "runtime" / "startup").string());
    window = std::make_unique<qnb::TMainForm>(desk.Hooks(server));
    splash = new qnb::TAboutBox(qnb::TAboutBox::amSplash);
    splash->show();
    window->SetSplash(splash);
    window->show();
    ASSERT_TRUE(WaitUntil([this] { return window->FirstPassDone(); }, kListWaitMs));
  }
  QPointer<QWidget> splash;
};

TEST_F(StartUpTest, FirstStartsOpenTheGuideAndCountUpToThree) {
  SetCounter(0);
  for (int start = 1; start <= 4; ++start) {
    desk = {};
    ShowWithSplash();
    // The splash closes itself (it deletes on close) at the first idle pass.
    EXPECT_TRUE(WaitUntil([this] { return splash.isNull(); }, kListWaitMs));
    const bool early = start <= 3;
    EXPECT_EQ(desk.opened, early ? std::vector<QUrl>{Guide()} : std::vector<QUrl>{}) << start;
    EXPECT_EQ(desk.infoBoxes.size(), early ? 0u : 1u) << start;
    window.reset();
    EXPECT_EQ(Counter(), std::min(start, 3)) << start;
  }
}

TEST_F(StartUpTest, GettingStartedQuestionAnsweredYesOpensTheGuide) {
  SetCounter(3);
  desk.infoAnswer = qnb::irYes;
  ShowWithSplash();
  ASSERT_EQ(desk.infoBoxes.size(), 1u);
  EXPECT_EQ(desk.infoBoxes[0], "Would you like to see the \"Getting Started\" dialog?\r\n");
  EXPECT_EQ(desk.opened, std::vector<QUrl>{Guide()});
  // The counter is not written from three on.
  window.reset();
  EXPECT_EQ(Counter(), 3);
}

TEST_F(StartUpTest, HelpCommandsOpenThePagesAndLinks) {
  SetCounter(3);
  Open();
  window->Actions().HelpContentsAction->trigger();
  window->Actions().HelpWebSiteAction->trigger();
  window->Actions().HelpSupportAction->trigger();
  ASSERT_EQ(desk.opened.size(), 3u);
  EXPECT_TRUE(desk.opened[0].isLocalFile());
  EXPECT_EQ(desk.opened[0].fragment(), "contents");
  EXPECT_EQ(desk.opened[1], qnb::HelpLinkUrl(qnb::hlWebSite));
  EXPECT_EQ(desk.opened[2].scheme(), "mailto");
  EXPECT_EQ(window->windowTitle(), "Quenbrel 2021");
  EXPECT_FALSE(window->windowIcon().isNull());
}

}  // namespace
}  // namespace qnbtest
