// The program's help window over the shipped pages, and the commands and
// dialog buttons that open it at their topics.
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include "WindowTestSupport.h"
#include "panels/PanelTestSupport.h"
#include "ui/HelpLinks.h"
#include "ui/HelpWindow.h"

namespace qnbtest {
namespace {

QString ProgramFolder() { return QStringLiteral(QNB_BINARY_DIR "/app"); }

TEST(HelpWindow, OpensAPageAtItsAnchor) {
  EnsureWindowApp();
  QPointer<qnb::THelpWindow> help;
  QWidget owner;
  qnb::ShowHelpPage(&owner, qnb::HelpPageUrl(ProgramFolder(), qnb::htPreferences), help);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  QTextBrowser* browser = help->Browser();
  EXPECT_EQ(browser->source().fragment(), "preferences");
  EXPECT_TRUE(browser->toPlainText().contains("Quenbrel Help"));
  // The page is scrolled down to the topic's heading.
  const QScrollBar* bar = browser->verticalScrollBar();
  ASSERT_TRUE(WaitUntil([&] { return bar->value() > 0; }, kListWaitMs));
  const int atPreferences = bar->value();

  // The same window serves the next topic, further up the page.
  qnb::ShowHelpPage(&owner, qnb::HelpPageUrl(ProgramFolder(), qnb::htBatchOptions), help);
  EXPECT_EQ(browser, help->Browser());
  EXPECT_EQ(browser->source().fragment(), "batch-options");
  EXPECT_TRUE(
      WaitUntil([&] { return bar->value() > 0 && bar->value() < atPreferences; }, kListWaitMs));
  qnb::test::SavePicture(help, "help-window.png");

  // A link between the pages stays in the window.
  qnb::ShowHelpPage(&owner, qnb::GettingStartedUrl(ProgramFolder()), help);
  EXPECT_TRUE(browser->source().path().endsWith("getting-started.html"));
  browser->setSource(QUrl(QStringLiteral("quenbrel.html#contents")));
  EXPECT_TRUE(browser->source().path().endsWith("quenbrel.html"));
  EXPECT_TRUE(browser->toPlainText().contains("Troubleshooting"));
}

TEST(HelpWindow, MissingPagesSaySoInTheWindow) {
  EnsureWindowApp();
  TempDir empty;
  QPointer<qnb::THelpWindow> help;
  QWidget owner;
  const QString folder = QString::fromStdString(empty.path().string());
  qnb::ShowHelpPage(&owner, qnb::HelpPageUrl(folder, qnb::htContents), help);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->Browser()->toPlainText().contains("quenbrel.html"))
      << help->Browser()->toPlainText().toStdString();
}

TEST(HelpWindow, StaysUsableOverAModalDialog) {
  EnsureWindowApp();
  QWidget owner;
  owner.show();
  QPointer<qnb::THelpWindow> help;
  qnb::ShowHelpPage(&owner, qnb::HelpPageUrl(ProgramFolder(), qnb::htContents), help);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->parentWidget(), &owner);
  QDialog dialog(&owner);
  QWidget* parentDuringDialog = nullptr;
  QTimer::singleShot(0, &dialog, [&] {
    qnb::ShowHelpPage(&owner, qnb::HelpPageUrl(ProgramFolder(), qnb::htPreferences), help);
    parentDuringDialog = help ? help->parentWidget() : nullptr;
    dialog.reject();
  });
  dialog.exec();
  // It went to the dialog, whose modality does not block its own windows,
  // and came back when the dialog ended, still open.
  EXPECT_EQ(parentDuringDialog, &dialog);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->parentWidget(), &owner);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser()->source().fragment(), "preferences");
}

class HelpButtonsTest : public WindowTest {};

TEST_F(HelpButtonsTest, DialogsHelpButtonsOpenTheirTopics) {
  Open();
  const auto pressHelp = [](QDialog* dialog) {
    if (auto* help = dialog->findChild<QPushButton*>(QStringLiteral("HelpBtn"))) help->click();
    return int(QDialog::Rejected);
  };
  desk.dialogDriver = pressHelp;
  window->OpenPreferences();
  window->OpenBatchOptions();
  ASSERT_EQ(desk.helpPages.size(), 2u);
  EXPECT_EQ(desk.helpPages[0].fragment(), "preferences");
  EXPECT_EQ(desk.helpPages[1].fragment(), "batch-options");
  for (const QUrl& page : desk.helpPages) EXPECT_TRUE(page.isLocalFile());
}

}  // namespace
}  // namespace qnbtest
