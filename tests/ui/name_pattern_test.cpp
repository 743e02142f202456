// "Name from tags" on the window's result-name page: the example follows
// the pattern as it is typed, for the selected file's tags, which the source
// panel shows; a pattern that leaves the destination stops Compress.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/MainActions.h"
#include "ui/panels/NamingPanel.h"
#include "ui/panels/SourcePanel.h"

namespace qnbtest {
namespace {

using NamePatternTest = WindowTest;

TEST_F(NamePatternTest, ExampleFollowsThePatternForTheSelectedFile) {
  if (!HaveMediaTools()) GTEST_SKIP() << "needs lame";
  const fs::path source = dir / "tagged.mp3";
  fs::copy_file(Mp3File({44100, 2, 0.5, 64}), source);  // tagged by lame
  Open(nullptr, {QString::fromStdString(source.string())});
  ASSERT_TRUE(WaitForRows(1));
  ASSERT_TRUE(WaitUntil([this] { return View().SelectedIndex == 0; }, 5000));

  qnb::TSourcePanel& panel = window->Source();
  EXPECT_EQ(panel.Text(qnb::TSourcePanel::srArtistAlbum), "Fixture Artist \u2013 Fixture Album");
  EXPECT_EQ(panel.Text(qnb::TSourcePanel::srTitleTrack), "Fixture Title \u2013 7");

  qnb::TNamingPanel& page = window->NamingPage();
  EXPECT_EQ(page.ExampleText(), "qnb_filename");  // the prefix rule stays the default
  EXPECT_FALSE(page.PatternEdit()->isEnabled());
  page.FromTagsCheck()->click();
  EXPECT_TRUE(window->Naming().NameFromTags);
  EXPECT_EQ(page.ExampleText(), "Fixture Artist/Fixture Album/07 - Fixture Title");

  QLineEdit* edit = page.PatternEdit();
  ASSERT_TRUE(edit->isEnabled());
  edit->selectAll();
  QTest::keyClicks(edit, "{year}/{name} [{genre}]");
  EXPECT_EQ(page.ExampleText(), "2001/tagged [Unknown Genre]");
  EXPECT_EQ(window->Naming().NamePattern, "{year}/{name} [{genre}]");

  edit->selectAll();
  QTest::keyClicks(edit, "../{title}");
  EXPECT_NE(page.ExampleText().indexOf("leads out of the destination folder"), -1);
  window->Actions().EditCompressAction->trigger();
  ASSERT_FALSE(desk.warnings.empty());
  EXPECT_NE(desk.warnings.back().indexOf("leads out of the destination folder"), -1);
  EXPECT_FALSE(View().Running);

  page.FromTagsCheck()->click();
  EXPECT_EQ(page.ExampleText(), "qnb_filename");
}

}  // namespace
}  // namespace qnbtest
