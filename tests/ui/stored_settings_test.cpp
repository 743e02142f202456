// The stored settings: every value read at window creation and written back
// at destruction in its format (defaults, kept values, malformed numbers,
// the older interface-mode values), the window's place and size, column
// widths, toolbar layout and the View commands, and the Preferences dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>
#include <algorithm>
#include <fstream>
#include <optional>

#include "WindowTestSupport.h"
#include "panels/PanelTestSupport.h"
#include "ui/MainActions.h"
#include "ui/ViewOptions.h"
#include "ui/dialogs/PrefsForm.h"
#include "ui/profiles/ProfileChooser.h"
#include "ui/widgets/FileListView.h"

namespace qnbtest {
namespace {

using Stored = std::vector<std::pair<const char*, std::optional<const char*>>>;

// The design size as far as the screen's free area has room for it, with
// room for the window manager's frame.
QSize DesignSizeOnThisScreen() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Takes 8 px in width and 36 px in height off the free area for the frame. Example: a 1024x600
  // free area gives 1016x564, so the size is 851x564; a 1920x1040 area leaves the full 851x730.
  return QSize(851, 730).boundedTo(area.size() - QSize(8, 36));
}

// Fixture for settings written to and read from the store. Put and Raw each open their own store
// handle, so they see whatever the last window destruction wrote.
class StoredSettingsTest : public WindowTest {
 protected:
  // Entries holding nullopt are skipped, so a case can leave a key absent altogether, which
  // differs from storing an empty string.
  static void Put(const Stored& values) {
    auto store = qnb::OpenSettingsStore();
    for (const auto& [key, value] : values)
      if (value) store->setValue(key, QString::fromUtf8(*value));
  }
  static QString Raw(const char* key) {
    auto store = qnb::OpenSettingsStore();
    // "<missing>" marks an absent key, which keeps it apart from values whose default is the empty
    // string, such as NameDefProfile or OpenDir.
    return store->value(key, QStringLiteral("<missing>")).toString();
  }
  // A window made and destroyed: it reads the store and writes it back.
  void Restart() {
    // A fixture with no window yet opens one first, so there is always a window whose destruction
    // writes the store before the new window reads it.
    if (!window) Open();
    window.reset();
    Open();
  }
  QToolBar* ToolBar() { return window->Actions().MainToolBar; }
};

// What a start and an exit leave in an empty store: every value at its default.
TEST_F(StoredSettingsTest, EmptyStoreIsWrittenBackWithEveryDefault) {
  // The store starts empty here. Destroying the window is what writes all of the following keys.
  Open();
  window.reset();
  const std::pair<const char*, const char*> defaults[] = {
      {"ParamsSaved", "1"},
      {"SaveWindowSize", "1"},
      {"SaveWindowPos", "1"},
      {"SaveToolbarsPos", "1"},
      {"LargeButtons", "1"},
      {"ShowTips", "1"},
      {"FlatButtons", "1"},
      {"HiliteButtons", "1"},
      {"EmailMethod", "0"},
      {"InitComprParams", "0"},
      {"NameDefProfile", ""},
      {"ComprPriority", "2"},
      {"ComprDelay", "1500"},
      {"WarnToSave", "1"},
      {"AutoComprOnAccept", "0"},
      {"InitWindowSize", "0"},
      {"CloseAfterSaving", "0"},
      {"BatchDestFolder", ""},
      {"BatchDestFoldersList", ""},
      {"BatchProfile", ""},
      {"BatchFNContOrig", "1"},
      {"BatchFNPrefType", "1"},
      {"BatchFNSufType", "0"},
      {"BatchFNPrefix", "qnb_"},
      {"BatchFNSuffix", ""},
      {"BatchFNPrefInitN", "1"},
      {"BatchFNSufInitN", "1"},
      {"BatchFNLeadZeroes", "0"},
      {"BatchFNLeadZeroesN", "4"},
      {"BatchUIMode", "0"},
      {"StartCtr", "1"},
      {"MainFormMaximized", "0"},
      {"OpenDir", ""},
      {"SaveDir", ""},
  };
  // The values are compared as raw strings, so the format is tested as well: flags are stored as
  // "1" or "0", and numbers as plain decimals.
  for (const auto& [key, value] : defaults) EXPECT_EQ(Raw(key), value) << key;
  // The design size, as far as the screen holds it.
  EXPECT_EQ(Raw("MainFormWidth"), QString::number(DesignSizeOnThisScreen().width()));
  EXPECT_EQ(Raw("MainFormHeight"), QString::number(DesignSizeOnThisScreen().height()));
  // Columns 0 to 8 must each be stored as a number that parses as an integer and is above zero.
  for (int column = 0; column < 9; ++column) {
    bool ok = false;
    EXPECT_GT(Raw(qPrintable(QString("FileColWidth%1").arg(column))).toInt(&ok), 0) << column;
    EXPECT_TRUE(ok) << column;
  }
  // Only the layout key's presence is checked; its contents are not.
  EXPECT_NE(Raw("Toolbars/Layout"), "<missing>");
  // Read-only and older values are never written.
  for (const char* key : {"DisplaySplash", "BatchMinWnd", "BatchFGProcess", "ClrMes"})
    EXPECT_EQ(Raw(key), "<missing>") << key;
}

struct ValueCase {
  const char* key;
  const char* stored;
  const char* written;
};

// Stored values come back as they were; malformed or out-of-range numbers
// give their defaults; a second start reads the same.
TEST_F(StoredSettingsTest, ValuesSurviveARestartAndMalformedOnesGiveDefaults) {
  // A stored profile name of 70 characters must come back cut to its first 64. The strings are
  // static so that their c_str pointers stay valid for the whole table.
  static const std::string longName(70, 'n');
  static const std::string cutName(64, 'n');
  // Examples from the table: "15x", "" and " 300" all give ComprDelay's default of 1500, so a
  // trailing character, an empty value or a leading space fails the parse. "1e3" and "4.5" fall
  // back as well. StartCtr "2" is written back as "3" because this start is counted.
  const ValueCase cases[] = {
      {"ComprDelay", "2500", "2500"},
      {"ComprDelay", "15x", "1500"},
      {"ComprDelay", "", "1500"},
      {"ComprDelay", " 300", "1500"},
      {"ComprPriority", "4.5", "2"},
      {"ComprPriority", "0", "0"},
      {"EmailMethod", "3", "3"},
      {"InitWindowSize", "99999999999", "0"},
      {"WarnToSave", "0", "0"},
      {"AutoComprOnAccept", "1", "1"},
      {"CloseAfterSaving", "-1", "1"},
      {"ShowTips", "yes", "1"},
      {"LargeButtons", "0", "0"},
      {"FlatButtons", "2", "1"},
      {"HiliteButtons", "0", "0"},
      {"SaveToolbarsPos", "0", "0"},
      {"InitComprParams", "1", "1"},
      {"NameDefProfile", "Music", "Music"},
      {"NameDefProfile", longName.c_str(), cutName.c_str()},
      {"OpenDir", "/music/in", "/music/in"},
      {"SaveDir", "/music/saved", "/music/saved"},
      {"BatchDestFolder", "/out", "/out"},
      {"BatchDestFoldersList", "/out\r\n/old", "/out\r\n/old"},
      {"BatchProfile", "Music", "Music"},
      {"BatchFNContOrig", "0", "0"},
      {"BatchFNPrefType", "2", "2"},
      {"BatchFNPrefType", "300", "1"},
      {"BatchFNPrefType", "x", "1"},
      {"BatchFNSufType", "1", "1"},
      {"BatchFNPrefix", "", ""},
      {"BatchFNSuffix", "_small", "_small"},
      {"BatchFNPrefInitN", "17", "17"},
      {"BatchFNPrefInitN", "1e3", "1"},
      {"BatchFNSufInitN", "-5", "-5"},
      {"BatchFNLeadZeroes", "1", "1"},
      {"BatchFNLeadZeroesN", "6", "6"},
      {"BatchFNLeadZeroesN", "-3", "4"},
      {"BatchFNLeadZeroesN", "100000", "4"},
      {"BatchUIMode", "1", "1"},
      {"BatchUIMode", "2", "2"},
      {"StartCtr", "2", "3"},
      {"StartCtr", "7", "7"},
  };
  // The cases go into the store together, each key once per round: a start
  // of the window costs more than reading all of them.
  std::vector<std::vector<ValueCase>> rounds;
  // Each case goes into the first round that does not hold its key yet. ComprDelay has four cases,
  // so there are four rounds, and each ComprDelay case ends up in a different round.
  for (const ValueCase& c : cases) {
    auto round = std::find_if(rounds.begin(), rounds.end(), [&](const auto& r) {
      return std::none_of(r.begin(), r.end(),
                          [&](const ValueCase& o) { return std::string(o.key) == c.key; });
    });
    // emplace at end() returns an iterator to the new empty round, which takes the case that found
    // no free round.
    if (round == rounds.end()) round = rounds.emplace(rounds.end());
    round->push_back(c);
  }
  for (const std::vector<ValueCase>& round : rounds) {
    // The store is cleared on each round so that a value from the previous round cannot stand in
    // for a key this round leaves out.
    qnb::OpenSettingsStore()->clear();
    // ParamsSaved is stored on every round, standing for a program that has saved its settings
    // once.
    Stored values = {{"ParamsSaved", "1"}};
    for (const ValueCase& c : round) values.emplace_back(c.key, c.stored);
    Put(values);
    Open();
    // The structures read on the first start are copied before destruction, then compared with
    // what a second start reads from the written-back store.
    const qnb::TProgramPrefs prefs = window->Prefs();
    const qnb::TBatchProcOptions naming = window->Naming();
    window.reset();
    for (const ValueCase& c : round) EXPECT_EQ(Raw(c.key), c.written) << c.key << "=" << c.stored;
    Open();
    EXPECT_EQ(window->Prefs(), prefs)
        << "round of " << round.front().key << "=" << round.front().stored;
    EXPECT_EQ(window->Naming(), naming)
        << "round of " << round.front().key << "=" << round.front().stored;
    window.reset();
    // The second exit must leave the same text. StartCtr is the only key listed with a special
    // case, and for stored "2" it expects "3" again: the first exit wrote 3, and a counter of 3 is
    // read back as 3.
    for (const ValueCase& c : round)
      EXPECT_EQ(Raw(c.key),
                c.key == std::string("StartCtr") && std::string(c.stored) == "2" ? "3" : c.written)
          << c.key << "=" << c.stored << " (second start)";
  }
}

// Each of the three older or current mode values may be absent (nullopt); mode is the UIMode the
// window is expected to derive.
struct ModeCase {
  std::optional<const char*> minWnd, fgProcess, uiMode;
  int mode;
};

TEST_F(StoredSettingsTest, InterfaceModeComesFromTheOlderValuesWhenMissing) {
  // From the table: a stored BatchUIMode wins (the last two rows). Without it, BatchMinWnd "1"
  // gives 2; otherwise BatchFGProcess "0" gives 1 (including after the malformed "abc"); otherwise
  // the result is 0.
  const ModeCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 0},
      {"1", std::nullopt, std::nullopt, 2},
      {"1", "0", std::nullopt, 2},
      {"0", "0", std::nullopt, 1},
      {std::nullopt, "0", std::nullopt, 1},
      {std::nullopt, "1", std::nullopt, 0},
      {"abc", "0", std::nullopt, 1},
      {"1", "0", "1", 1},
      {"1", "1", "0", 0},
  };
  for (const ModeCase& c : cases) {
    qnb::OpenSettingsStore()->clear();
    // Put skips the nullopt entries, so after clear() those keys stay absent.
    Put({{"BatchMinWnd", c.minWnd}, {"BatchFGProcess", c.fgProcess}, {"BatchUIMode", c.uiMode}});
    Open();
    EXPECT_EQ(window->Naming().UIMode, c.mode);
    window.reset();
    // The derived mode is written back as a number even when BatchUIMode was absent on entry.
    EXPECT_EQ(Raw("BatchUIMode"), QString::number(c.mode));
    // The older values are left as they were.
    EXPECT_EQ(Raw("BatchMinWnd"), c.minWnd ? *c.minWnd : "<missing>");
    EXPECT_EQ(Raw("BatchFGProcess"), c.fgProcess ? *c.fgProcess : "<missing>");
  }
}

// The design place: inside the screen's free area, centred on each axis
// that has room for the design size.
void ExpectDesignPlace(const QWidget& w) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w.size(), DesignSizeOnThisScreen());
  const QRect frame = w.frameGeometry();
  EXPECT_TRUE(area.contains(frame));
  // Within the frame's width of the centre.
  if (w.width() == 851) {
    // The 4 px tolerance allows for the frame being wider than the client area.
    EXPECT_NEAR(frame.center().x(), area.center().x(), 4);
  }
  if (w.height() == 730) {
    EXPECT_NEAR(frame.center().y(), area.center().y(), 4);
  }
}

TEST_F(StoredSettingsTest, FirstStartIsCentredAtTheDesignSizeThenTheStoredPlaceIsKept) {
  // Stored places are ignored until the program has once saved its settings.
  Put({{"MainFormLeft", "5"},
       {"MainFormTop", "6"},
       {"MainFormWidth", "500"},
       {"MainFormHeight", "400"}});
  // The store holds no ParamsSaved yet, so the stored place and size above must be ignored.
  Open();
  ExpectDesignPlace(*window);
  window->move(30, 40);
  window->resize(700, 500);
  // Destroying the window writes the moved place, the size and ParamsSaved; the reopened window
  // must take them.
  Restart();
  EXPECT_EQ(window->pos(), QPoint(30, 40));
  EXPECT_EQ(window->size(), QSize(700, 500));
  EXPECT_EQ(Raw("MainFormLeft"), "30");
  EXPECT_EQ(Raw("MainFormTop"), "40");
  // A size that is malformed or nothing keeps the design size.
  window.reset();
  // "-5" and "7e2" are both rejected, so neither a negative size nor exponent notation is
  // accepted.
  Put({{"MainFormWidth", "-5"}, {"MainFormHeight", "7e2"}});
  Open();
  EXPECT_EQ(window->size(), DesignSizeOnThisScreen());
  // Without "Save window size"/"position" the design place is used.
  window.reset();
  // ParamsSaved is still stored from the earlier exits, so only these two flags turn the stored
  // place off.
  Put({{"SaveWindowSize", "0"}, {"SaveWindowPos", "0"}});
  Open();
  ExpectDesignPlace(*window);
}

TEST_F(StoredSettingsTest, MaximizedAtExitKeepsTheStoredNormalPlace) {
  Open();
  window->move(20, 30);
  window->resize(780, 520);
  Restart();
  // The maximize comes after the restart, so the stored normal place at this point is 20,30 at
  // 780x520.
  window->setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(WaitUntil([&] { return window->isMaximized(); }, kListWaitMs));
  window.reset();
  // The maximized state is stored as its own flag, while the four place values keep the normal
  // geometry, not the maximized one.
  EXPECT_EQ(Raw("MainFormMaximized"), "1");
  EXPECT_EQ(Raw("MainFormLeft"), "20");
  EXPECT_EQ(Raw("MainFormTop"), "30");
  EXPECT_EQ(Raw("MainFormWidth"), "780");
  EXPECT_EQ(Raw("MainFormHeight"), "520");
  Open();
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  // Restoring goes back to the stored normal place.
  EXPECT_EQ(window->normalGeometry().size(), QSize(780, 520));
  window->setWindowState(Qt::WindowNoState);
  ASSERT_TRUE(WaitUntil([&] { return !window->isMaximized(); }, kListWaitMs));
  window.reset();
  EXPECT_EQ(Raw("MainFormMaximized"), "0");
}

TEST_F(StoredSettingsTest, ColumnWidthsAreKeptAndZeroKeepsTheDesignWidth) {
  Open();
  QHeaderView* header = window->FileListView().horizontalHeader();
  // Column 1's design width is read before any resize so it can be compared after the zero case.
  const int designTime = header->sectionSize(1);
  header->resizeSection(0, 210);
  header->resizeSection(1, 33);
  header->resizeSection(6, 190);
  Restart();
  header = window->FileListView().horizontalHeader();
  EXPECT_EQ(header->sectionSize(0), 210);
  EXPECT_EQ(header->sectionSize(1), 33);
  EXPECT_EQ(header->sectionSize(6), 190);
  window.reset();
  // Column 1 gets "0" and column 0 gets "abc". Column 6 is not touched, so it shows that the other
  // widths are still read.
  Put({{"FileColWidth1", "0"}, {"FileColWidth0", "abc"}});
  Open();
  header = window->FileListView().horizontalHeader();
  EXPECT_EQ(header->sectionSize(1), designTime);
  EXPECT_EQ(header->sectionSize(6), 190);
}

TEST_F(StoredSettingsTest, ViewCommandsAndToolbarLayoutSurviveARestart) {
  Open();
  qnb::TViewOptions& view = window->View();
  // Defaults: large, tips, bordered buttons, highlighted.
  EXPECT_TRUE(view.ViewLargeButtonsAction->isChecked());
  EXPECT_TRUE(view.ViewShowTipsAction->isChecked());
  EXPECT_FALSE(view.ViewFlatBtnsAction->isChecked());
  EXPECT_TRUE(view.ViewHighlightAction->isChecked());
  // The default large buttons give 32x32 icons.
  EXPECT_EQ(ToolBar()->iconSize(), QSize(32, 32));
  // The four commands are in View > Toolbars after "&Main".
  QStringList toolbars;
  for (QAction* a : window->Actions().ToolbarsMenu->actions())
    if (!a->isSeparator()) toolbars << a->text();
  EXPECT_EQ(toolbars, (QStringList{"&Main", "&Large Buttons", "Show &Tips", "&Flat Buttons",
                                   "H&ighlight Pressed Buttons"}));

  // Each trigger flips its action, so all four end opposite to their defaults.
  view.ViewLargeButtonsAction->trigger();
  view.ViewShowTipsAction->trigger();
  view.ViewFlatBtnsAction->trigger();
  view.ViewHighlightAction->trigger();
  EXPECT_EQ(ToolBar()->iconSize(), QSize(16, 16));
  EXPECT_EQ(ToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
  // The toolbar is hidden through its own toggle action; its visibility has to come back from the
  // stored toolbar layout.
  ToolBar()->toggleViewAction()->trigger();
  EXPECT_FALSE(ToolBar()->isVisible());
  Restart();
  EXPECT_EQ(Raw("LargeButtons"), "0");
  EXPECT_EQ(Raw("ShowTips"), "0");
  // FlatButtons is stored as "0" while its action is checked, and as "1" by default while
  // unchecked. The stored flag is the inverse of the action's checked state.
  EXPECT_EQ(Raw("FlatButtons"), "0");
  EXPECT_EQ(Raw("HiliteButtons"), "0");
  qnb::TViewOptions& again = window->View();
  EXPECT_FALSE(again.ViewLargeButtonsAction->isChecked());
  EXPECT_FALSE(again.ViewShowTipsAction->isChecked());
  EXPECT_TRUE(again.ViewFlatBtnsAction->isChecked());
  EXPECT_FALSE(again.ViewHighlightAction->isChecked());
  EXPECT_EQ(ToolBar()->iconSize(), QSize(16, 16));
  EXPECT_FALSE(ToolBar()->isVisible());
  // The first entry, "&Main", shows the toolbar's visibility, so it is unchecked while the toolbar
  // is hidden.
  EXPECT_FALSE(window->Actions().ToolbarsMenu->actions().first()->isChecked());

  // Without "Save toolbar positions" the layout is not restored.
  window.reset();
  // The store still holds the hidden-toolbar layout from the last exit, so only the flag stops
  // that layout from being applied.
  Put({{"SaveToolbarsPos", "0"}});
  Open();
  EXPECT_TRUE(ToolBar()->isVisible());
}

TEST_F(StoredSettingsTest, TipsOffShowNoTooltip) {
  Open();
  QWidget* box = window->ProfileBox();
  ASSERT_FALSE(box->toolTip().isEmpty());
  // Any tip still showing is hidden first and the lambda waits for that, so a visible tip
  // afterwards can only come from this help event.
  const auto tipShown = [&] {
    QToolTip::hideText();
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, kListWaitMs));
    // A synthetic tooltip event at local point (2,2), with its matching global position, is sent
    // straight to the box.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &help);
    return QToolTip::isVisible();
  };
  EXPECT_TRUE(tipShown());
  window->View().ViewShowTipsAction->trigger();
  EXPECT_FALSE(tipShown());
  QToolTip::hideText();
}

TEST_F(StoredSettingsTest, ToolbarContextMenuDocksAndFloatsTheToolbar) {
  Open();
  std::unique_ptr<QMenu> menu(window->createPopupMenu());
  QStringList entries;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{"&Main", "&Docked", "&Large Buttons", "Show &Tips",
                                  "&Flat Buttons", "H&ighlight Pressed Buttons"}));
  qnb::TViewOptions& view = window->View();
  EXPECT_TRUE(view.ToolbarDockedItem->isChecked());
  // Undocking must make the toolbar a visible top-level window; docking it again must put it back
  // in the top area.
  view.ToolbarDockedItem->trigger();
  EXPECT_FALSE(view.Docked());
  EXPECT_TRUE(ToolBar()->isWindow());
  EXPECT_TRUE(ToolBar()->isVisible());
  menu.reset(window->createPopupMenu());
  EXPECT_FALSE(view.ToolbarDockedItem->isChecked());
  view.ToolbarDockedItem->trigger();
  EXPECT_TRUE(view.Docked());
  EXPECT_FALSE(ToolBar()->isWindow());
  EXPECT_EQ(window->toolBarArea(ToolBar()), Qt::TopToolBarArea);
  EXPECT_TRUE(ToolBar()->isVisible());
}

// Adds two profile files, "Speech" and "Music", in SetUp so the default-profile box has names to
// offer.
class PreferencesTest : public StoredSettingsTest {
 protected:
  void SetUp() override {
    StoredSettingsTest::SetUp();
    for (const char* name : {"Speech", "Music"})
      std::ofstream(profiles / (std::string(name) + ".acp")) << "FileFormat=1\r\n";
  }
  // Opens the dialog, lets `change` set its controls, then OK (or Cancel).
  void RunDialog(const std::function<void(qnb::TPrefsForm&)>& change, bool ok = true) {
    // The driver captures change and ok by reference, so it must only be called while RunDialog is
    // still running.
    desk.dialogDriver = [&](QDialog* d) {
      auto* form = qobject_cast<qnb::TPrefsForm*>(d);
      EXPECT_NE(form, nullptr);
      // A dialog other than TPrefsForm is rejected without calling change, and the EXPECT above
      // records the failure.
      if (!form) return int(QDialog::Rejected);
      change(*form);
      ok ? form->accept() : form->reject();
      return form->result();
    };
    window->Actions().OptPrefsAction->trigger();
  }
  template <typename T>
  static T* Find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

TEST_F(PreferencesTest, PagesGroupsAndWhatTheyShow) {
  // Expected mapping of the stored values: InitComprParams 2 checks NamedProfileBtn, ComprPriority
  // 4 shows "Highest", EmailMethod 2 shows "MIME MSG", and SaveWindowPos 0 leaves SavePosCheck
  // unchecked.
  Put({{"InitComprParams", "2"},
       {"NameDefProfile", "Music"},
       {"ComprPriority", "4"},
       {"ComprDelay", "700"},
       {"SaveWindowPos", "0"},
       {"EmailMethod", "2"}});
  Open();
  RunDialog(
      [](qnb::TPrefsForm& form) {
        EXPECT_EQ(form.windowTitle(), "Preferences");
        ASSERT_EQ(form.Pages()->count(), 2);
        EXPECT_EQ(form.Pages()->tabText(0), "General");
        EXPECT_EQ(form.Pages()->tabText(1), "Compression Engine");
        EXPECT_FALSE(Find<QGroupBox>(&form, "EmailGroup")->isEnabled());
        EXPECT_FALSE(Find<QGroupBox>(&form, "DelayGroup")->isEnabled());
        EXPECT_TRUE(Find<QRadioButton>(&form, "NamedProfileBtn")->isChecked());
        auto* box = Find<QComboBox>(&form, "DefProfileCombo");
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->currentText(), "Music");
        EXPECT_EQ(box->itemText(0), "Choose a name of profile from the list...");
        EXPECT_EQ(Find<QComboBox>(&form, "PriorityCombo")->currentText(), "Highest");
        EXPECT_EQ(Find<QSpinBox>(&form, "DelayEdit")->value(), 700);
        EXPECT_EQ(Find<QComboBox>(&form, "EmailCombo")->currentText(), "MIME MSG");
        EXPECT_FALSE(Find<QCheckBox>(&form, "SavePosCheck")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(&form, "SaveSizeCheck")->isChecked());
        // The first choice greys the profile box.
        Find<QRadioButton>(&form, "DefaultsBtn")->click();
        EXPECT_FALSE(box->isEnabled());
        // Laid out without cuts, each page.
        form.show();
        // Each page is made current, and events are processed before its layout is checked, so the
        // check sees the page laid out.
        for (int page = 0; page < form.Pages()->count(); ++page) {
          form.Pages()->setCurrentIndex(page);
          QApplication::processEvents();
          qnb::test::ExpectCleanLayout(form.Pages()->widget(page));
        }
        // The help click must record exactly one help page with the "preferences" fragment. The
        // false argument then closes the dialog with Cancel.
        Find<QPushButton>(&form, "HelpBtn")->click();
      },
      false);
  ASSERT_EQ(desk.helpPages.size(), 1u);
  EXPECT_EQ(desk.helpPages[0].fragment(), "preferences");
  // Cancelled: nothing changed.
  EXPECT_EQ(window->Prefs().InitComprParams, 2);
}

// Holds the radio button to click, the box entry to pick, the expected InitComprParams and the
// expected NameDefProfile.
struct PrefsChoice {
  const char* button;
  const char* entry;  // nullptr: leave the box
  int init;
  const char* name;
};

TEST_F(PreferencesTest, OkStoresTheChoiceAtOnceAndMarksTheDefaultProfile) {
  // The cases run in order against one window, so a case that picks no profile name keeps "Music",
  // the name stored by an earlier case.
  const PrefsChoice cases[] = {
      {"NamedProfileBtn", "Music", 2, "Music"},
      // The third choice without a profile is the first.
      {"NamedProfileBtn", "Choose a name of profile from the list...", 0, "Music"},
      {"LastProfileBtn", nullptr, 1, "Music"},
      {"DefaultsBtn", nullptr, 0, "Music"},
  };
  Open();
  for (const PrefsChoice& c : cases) {
    RunDialog([&](qnb::TPrefsForm& form) {
      Find<QRadioButton>(&form, c.button)->click();
      auto* box = Find<QComboBox>(&form, "DefProfileCombo");
      // findText turns the entry's text into its index in the box.
      if (c.entry) box->setCurrentIndex(box->findText(c.entry));
      Find<QComboBox>(&form, "PriorityCombo")->setCurrentIndex(0);
      Find<QCheckBox>(&form, "SaveToolbarsCheck")->setChecked(false);
    });
    // Written at once, not only at exit.
    EXPECT_EQ(Raw("InitComprParams"), QString::number(c.init)) << c.button;
    EXPECT_EQ(Raw("NameDefProfile"), c.name) << c.button;
    EXPECT_EQ(Raw("ComprPriority"), "0");
    EXPECT_EQ(Raw("SaveToolbarsPos"), "0");
    // Only the "Music" entry is bold, and only while InitComprParams is not 0.
    for (QAction* a : window->Profiles().EntryActions())
      EXPECT_EQ(a->font().bold(), c.init != 0 && a->text() == "Music") << c.button;
  }
}

}  // namespace
}  // namespace qnbtest
