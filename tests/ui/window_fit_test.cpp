// The window on small screens and from the keyboard: the first and the
// restored geometry fit the screen's free area, the splitter keeps the list
// a few rows high and is stored, the default columns fit the list with the
// status and comment in sight, the source panel repeats a job's error, Tab
// leaves the list and the option labels reach their controls.
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <fstream>

#include "MediaFixtures.h"
#include "WindowTestSupport.h"
#include "ui/MainActions.h"
#include "ui/dialogs/BatchOptionsForm.h"
#include "ui/panels/NamingPanel.h"
#include "ui/panels/OptionsPanel.h"
#include "ui/panels/SourcePanel.h"
#include "ui/widgets/FileListView.h"

namespace qnbtest {
namespace {

using qnb::TFileListModel;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(FitIntoArea, ShrinksAndMovesIntoTheArea) {
  const QRect area(0, 0, 1024, 600);
  const struct {
    QRect wanted, fitted;
  } cases[] = {
      {{100, 50, 851, 500}, {100, 50, 851, 500}},     // fits as it is
      {{86, -65, 851, 730}, {86, 0, 851, 600}},       // the design size, too tall
      {{500, 300, 851, 500}, {173, 100, 851, 500}},   // moved back in
      {{-40, 20, 3000, 2000}, {0, 0, 1024, 600}},     // a stored size larger than the screen
      {{1500, 900, 400, 300}, {624, 300, 400, 300}},  // off the right and bottom edges
  };
  for (const auto& c : cases) EXPECT_EQ(qnb::FitIntoArea(c.wanted, area), c.fitted) << c.wanted.x();
  // An area that does not start at the origin (a panel on the left, a second screen).
  EXPECT_EQ(qnb::FitIntoArea({0, 0, 851, 730}, {1280, 30, 800, 570}), QRect(1280, 30, 800, 570));
}

TEST(FitColumnWidths, FlexibleColumnsGiveWay) {
  const std::vector<bool> flexible = {true, false, false, true};
  EXPECT_EQ(qnb::FitColumnWidths({100, 50, 50, 200}, flexible, 500),
            (std::vector<int>{100, 50, 50, 200}));
  EXPECT_EQ(qnb::FitColumnWidths({100, 50, 50, 200}, flexible, 250),
            (std::vector<int>{60, 50, 50, 100}));
  // Never below a short word, even when that does not fit.
  EXPECT_EQ(qnb::FitColumnWidths({100, 50, 50, 200}, flexible, 100),
            (std::vector<int>{60, 50, 50, 60}));
}

TEST(FitColumnWidths, TheFavouredColumnGivesWayLast) {
  const std::vector<bool> flexible = {true, false, true, true};
  const struct {
    int available;
    std::vector<int> widths;
  } cases[] = {
      {600, {150, 50, 200, 200}},  // everything fits
      {420, {150, 50, 110, 110}},  // only the others give way
      {320, {150, 50, 60, 60}},    // the others at a short word
      {250, {80, 50, 60, 60}},     // then the favoured one too
      {100, {60, 50, 60, 60}},     // never below a short word
  };
  for (const auto& c : cases)
    EXPECT_EQ(qnb::FitColumnWidths({150, 50, 200, 200}, flexible, c.available, 0), c.widths)
        << c.available;
}

class WindowFitTest : public WindowTest {
 protected:
  static void Put(const std::vector<std::pair<const char*, const char*>>& values) {
    auto store = qnb::OpenSettingsStore();
    for (const auto& [key, value] : values) store->setValue(key, QString::fromUtf8(value));
  }
  QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  void ExpectInsideTheScreen() {
    QApplication::processEvents();
    EXPECT_TRUE(Area().contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    // The status bar at the bottom is inside the window.
    const QStatusBar* bar = window->statusBar();
    EXPECT_LE(bar->geometry().bottom(), window->height());
    // The list keeps its rows.
    EXPECT_GE(window->FileListView().height(), window->FileListView().minimumHeight());
  }
};

TEST_F(WindowFitTest, FirstAndStoredGeometryFitTheScreen) {
  Open();
  ExpectInsideTheScreen();
  window.reset();
  // A size stored on a larger screen.
  Put({{"ParamsSaved", "1"},
       {"MainFormLeft", "200"},
       {"MainFormTop", "150"},
       {"MainFormWidth", "2600"},
       {"MainFormHeight", "1900"}});
  Open();
  ExpectInsideTheScreen();
}

// At 1024 pixels a usual file name shows whole; the paths give way.
TEST_F(WindowFitTest, AUsualFileNameShowsWholeAtTheSmallWidth) {
  Open();
  window->resize(1024, 600);
  QApplication::processEvents();
  qnb::TFileListView& list = window->FileListView();
  list.FitColumns(list.viewport()->width());
  const int name = list.columnWidth(TFileListModel::colFileName);
  EXPECT_GE(name, list.fontMetrics().horizontalAdvance("first-recording-2024.wav") + 8);
  for (int column : {TFileListModel::colFilePath, TFileListModel::colResultPath})
    EXPECT_LT(list.columnWidth(column), name * 3) << column;
  int total = 0;
  for (int column = 0; column < TFileListModel::colCount; ++column)
    total += list.columnWidth(column);
  EXPECT_LE(total, list.viewport()->width() + list.columnWidth(TFileListModel::colComment));
}

TEST_F(WindowFitTest, TheSplitterKeepsTheListAndIsStored) {
  Open();
  QSplitter* splitter = window->ListSplitter();
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->widget(0), &window->FileListView());
  // Dragged to give the list every pixel the panels can spare.
  const int total = splitter->sizes()[0] + splitter->sizes()[1];
  splitter->setSizes({total - 120, 120});
  const QList<int> chosen = splitter->sizes();
  window.reset();
  Open();
  EXPECT_EQ(window->ListSplitter()->sizes(), chosen);
  // The panels scroll rather than vanish.
  EXPECT_NE(window->findChild<QScrollArea*>("LowerPanels"), nullptr);
}

TEST_F(WindowFitTest, DefaultColumnsFitAndTheSourcePanelRepeatsAnError) {
  const fs::path broken = dir / "notes.wav";
  std::ofstream(broken) << "not a sound at all";
  Open(nullptr, {Q(broken)});
  ASSERT_TRUE(WaitForRows(1));
  QApplication::processEvents();
  qnb::TFileListView& list = window->FileListView();
  const int status = TFileListModel::colStatus;
  const int comment = TFileListModel::colComment;
  // Status and the start of Comment are in sight without scrolling sideways.
  EXPECT_LE(list.columnViewportPosition(status) + list.columnWidth(status),
            list.viewport()->width());
  EXPECT_LT(list.columnViewportPosition(comment) + 40, list.viewport()->width());
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
  EXPECT_TRUE(list.horizontalHeader()->stretchLastSection());
  // The error of the selected job, also beside the options.
  const qnb::TEngineSnapshot s = View();
  ASSERT_EQ(s.Jobs[0].State, qnb::jsError);
  EXPECT_TRUE(window->Source().ErrorText().contains(QString::fromStdString(s.Jobs[0].Comment)))
      << window->Source().ErrorText().toStdString();
}

TEST_F(WindowFitTest, TabLeavesTheListAndArrowsMoveInIt) {
  std::vector<fs::path> files;
  QStringList names;
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    files.push_back(dir / name);
    fs::copy_file(ToneWav(0.2), files.back());
    names << Q(files.back());
  }
  Open(nullptr, names);
  ASSERT_TRUE(WaitForRows(3));
  window->activateWindow();
  qnb::TFileListView& list = window->FileListView();
  list.setFocus();
  list.SelectRow(0);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.SelectedRow(), 1);
  EXPECT_FALSE(list.tabKeyNavigation());
  QTest::keyClick(&list, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), &list);
  EXPECT_EQ(list.SelectedRow(), 1);
}

// Every caption of a control names it with a mnemonic that reaches it.
void ExpectMnemonicBuddies(QWidget* parent, const QStringList& captions) {
  for (const QString& caption : captions) {
    SCOPED_TRACE(caption.toStdString());
    QLabel* found = nullptr;
    for (QLabel* label : parent->findChildren<QLabel*>()) {
      QString shown = label->text();
      if (shown.remove(QLatin1Char('&')) == caption) found = label;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->buddy(), nullptr);
    EXPECT_FALSE(QKeySequence::mnemonic(found->text()).isEmpty()) << found->text().toStdString();
  }
}

TEST_F(WindowFitTest, OptionLabelsAndBatchOptionsHaveMnemonics) {
  Open();
  ExpectMnemonicBuddies(&window->Options(),
                        {"File Format:", "Sampling, Hz:", "Channels:",
                         "The main compression option. Affects on the audio quality  file size."});
  ExpectMnemonicBuddies(&window->NamingPage(), {"Destination folder:", "File name:"});
  bool checked = false;
  desk.dialogDriver = [&](QDialog* dialog) {
    ExpectMnemonicBuddies(dialog, {"Prefix:", "Suffix:", "Text:", "Initial #:"});
    checked = true;
    return int(QDialog::Rejected);
  };
  window->OpenBatchOptions();
  EXPECT_TRUE(checked);
}

// A numbered example is the first file's; the page and the dialog say that
// each file is numbered by its place in the list.
TEST_F(WindowFitTest, NumberedExamplesSayTheyFollowThePlaceInTheList) {
  Open();
  EXPECT_EQ(window->NamingPage().NumberNote(), "");
  window->Naming().SuffixType = qnb::npNumber;
  window->NamingPage().ShowOptions(window->Naming());
  EXPECT_EQ(window->NamingPage().NumberNote(), "(numbered by position in the list)");
  window->Naming().SuffixType = qnb::npNone;
  window->NamingPage().ShowOptions(window->Naming());
  EXPECT_EQ(window->NamingPage().NumberNote(), "");
  QString dialogNote;
  desk.dialogDriver = [&](QDialog* dialog) {
    auto* form = static_cast<qnb::TBatchOptionsForm*>(dialog);
    EXPECT_EQ(form->NumberNote(), "");
    form->findChild<QComboBox*>("PrefixCombo")->setCurrentIndex(qnb::npNumber);
    dialogNote = form->NumberNote();
    return int(QDialog::Rejected);
  };
  window->OpenBatchOptions();
  EXPECT_EQ(dialogNote, "(numbered by position in the list)");
}

}  // namespace
}  // namespace qnbtest
