// Several files at once: the selected ones are compressed or closed, Select
// All takes every row, a caption click sorts the rows shown but not the
// jobs, and the list's context menu acts on the selected file.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/MainActions.h"
#include "ui/widgets/FileListView.h"

namespace qnbtest {
namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class MultiSelectionTest : public WindowTest {
 protected:
  // Four tones of different lengths, listed in name order.
  void OpenFour() {
    QStringList names;
    const double seconds[] = {0.4, 0.2, 0.5, 0.3};
    for (int i = 0; i < 4; ++i) {
      const fs::path file = dir / ("tone" + std::to_string(i) + ".wav");
      fs::copy_file(ToneWav(seconds[i]), file);
      names << Q(file);
    }
    Open(nullptr, names);
    ASSERT_TRUE(WaitForRows(4));
    qnb::TComprParams p;
    p.FileFormat = qnb::ffMP3;
    p.AudioBitrate = 64;
    window->ApplyParams(p);
  }
  // Selects the jobs' rows, the last one current, as Ctrl+clicks would.
  void Select(const std::vector<int>& jobs) {
    qnb::TFileListView& list = window->FileListView();
    list.SelectRow(jobs.front());
    for (std::size_t i = 1; i < jobs.size(); ++i) {
      int shown = 0;
      while (list.JobRow(shown) != jobs[i]) ++shown;
      list.selectionModel()->setCurrentIndex(
          list.model()->index(shown, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QApplication::processEvents();
  }
};

TEST_F(MultiSelectionTest, CompressConvertsExactlyTheSelected) {
  OpenFour();
  Select({1, 3});
  EXPECT_EQ(window->FileListView().SelectedRows(), (std::vector<int>{1, 3}));
  ASSERT_TRUE(window->Actions().EditCompressAction->isEnabled());
  window->Actions().EditCompressAction->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  const qnb::TEngineSnapshot s = View();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const bool selected = i == 1 || i == 3;
    EXPECT_EQ(s.Jobs[i].State, selected ? qnb::jsDone : qnb::jsOpen);
    EXPECT_EQ(fs::exists(dir / ("qnb_tone" + std::to_string(i) + ".mp3")), selected);
  }
}

TEST_F(MultiSelectionTest, DeleteClosesEverySelectedAndSelectAllTakesAll) {
  OpenFour();
  Select({0, 2});
  window->Actions().FileCloseAction->trigger();
  ASSERT_TRUE(WaitForRows(2));
  const qnb::TEngineSnapshot s = View();
  EXPECT_EQ(s.Jobs[0].SourceFile, (dir / "tone1.wav").string());
  EXPECT_EQ(s.Jobs[1].SourceFile, (dir / "tone3.wav").string());
  EXPECT_EQ(window->Actions().EditSelectAllAction->shortcut(), QKeySequence("Ctrl+A"));
  window->Actions().EditSelectAllAction->trigger();
  EXPECT_EQ(window->FileListView().SelectedRows(), (std::vector<int>{0, 1}));
  window->Actions().FileCloseAction->trigger();
  ASSERT_TRUE(WaitForRows(0));
}

TEST_F(MultiSelectionTest, CaptionsSortTheRowsShownNotTheJobs) {
  OpenFour();
  qnb::TFileListView& list = window->FileListView();
  // In job order until a caption is clicked.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(list.JobRow(row), row);
  list.sortByColumn(qnb::TFileListModel::colTime, Qt::AscendingOrder);
  EXPECT_EQ((std::vector<int>{list.JobRow(0), list.JobRow(1), list.JobRow(2), list.JobRow(3)}),
            (std::vector<int>{1, 3, 0, 2}));
  list.sortByColumn(qnb::TFileListModel::colFileName, Qt::DescendingOrder);
  EXPECT_EQ(list.JobRow(0), 3);
  // The jobs keep their order; a job's row is still found by its index.
  EXPECT_EQ(View().Jobs[0].SourceFile, (dir / "tone0.wav").string());
  list.SelectRow(0);
  EXPECT_EQ(list.SelectedRow(), 0);
  EXPECT_EQ(View().SelectedIndex, 0);
}

TEST_F(MultiSelectionTest, TheContextMenuOpensAndCopiesTheSelectedFile) {
  OpenFour();
  window->FileListView().SelectRow(2);
  QApplication::processEvents();
  const QList<QAction*> menu = window->Actions().FileListMenu->actions();
  qnb::TMainActions& a = window->Actions();
  for (QAction* action : {a.ListOpenAction, a.ListOpenFolderAction, a.ListCopyPathAction})
    EXPECT_TRUE(menu.contains(action)) << action->text().toStdString();
  ASSERT_TRUE(a.ListOpenAction->isEnabled());
  a.ListOpenAction->trigger();
  a.ListOpenFolderAction->trigger();
  ASSERT_EQ(desk.opened.size(), 2u);
  EXPECT_EQ(desk.opened[0], QUrl::fromLocalFile(Q(dir / "tone2.wav")));
  EXPECT_EQ(desk.opened[1], QUrl::fromLocalFile(Q(dir.path())));
  a.ListCopyPathAction->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(dir / "tone2.wav"));
}

}  // namespace
}  // namespace qnbtest
