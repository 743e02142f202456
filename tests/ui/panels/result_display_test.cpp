#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "PanelTestSupport.h"
#include "common/CommLib.h"
#include "ui/panels/ResultDisplay.h"

namespace qnb {
namespace {

constexpr int kBar = 300;  // source bar width of the table

// A snapshot with a selected job of the given state and sizes.
TEngineSnapshot Selected(std::uint8_t state, bool probed, std::int64_t source,
                         std::int64_t jobResult, std::int64_t estimate, bool needsCompression,
                         std::int64_t selectedResult = -1) {
  TEngineSnapshot s;
  s.SelectedIndex = 0;
  s.Selected.Probed = probed;
  s.Selected.State = state;
  s.Selected.SourceSize = source;
  s.Selected.ResultSize = jobResult;
  s.SelectedSourceSize = source;
  s.SelectedResultSize = selectedResult >= 0 ? selectedResult : jobResult;
  s.SelectedEstimate = estimate;
  s.SelectedCanCompress = probed && needsCompression;
  return s;
}

struct BarsCase {
  const char* name;
  TEngineSnapshot snapshot;
  bool resultVisible;
  int resultWidth;
  bool larger;
  bool estimated;
  bool doneVisible;
  int doneWidth;
  std::int64_t shownResult;  // the size the result text formats
};

class ResultBarsTable : public ::testing::TestWithParam<BarsCase> {
 protected:
  void SetUp() override { test::EnsureApp(); }
};

TEST_P(ResultBarsTable, Widths) {
  const BarsCase& c = GetParam();
  const TResultBars bars = ComputeResultBars(c.snapshot, kBar);
  EXPECT_EQ(bars.SourceVisible, c.snapshot.SelectedSourceSize > 0);
  EXPECT_EQ(bars.SourceText, FormatFileSize(c.snapshot.SelectedSourceSize));
  EXPECT_EQ(bars.ResultVisible, c.resultVisible);
  EXPECT_EQ(bars.ResultWidth, c.resultWidth);
  EXPECT_EQ(bars.ResultLarger, c.larger);
  EXPECT_EQ(bars.Estimated, c.estimated);
  EXPECT_EQ(bars.ResultText, FormatFileSize(c.shownResult) + (c.estimated ? "*" : ""));
  EXPECT_EQ(bars.DoneVisible, c.doneVisible);
  if (c.doneVisible) {
    EXPECT_EQ(bars.DoneWidth, c.doneWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultBarsTable,
    ::testing::Values(
        BarsCase{"NoSelection", TEngineSnapshot{}, false, kBar, false, false, false, 0, 0},
        // Done with the current settings: the real result, half the source.
        BarsCase{"DoneHalf", Selected(jsDone, true, 1000, 500, 700, false), true, 150, false, false,
                 false, 0, 500},
        // Larger than the source: red, and at most 100 pixels longer.
        BarsCase{"LargerCapped", Selected(jsDone, true, 1000, 5000, 0, false), true, kBar + 100,
                 true, false, false, 0, 5000},
        BarsCase{"LargerWithinRoom", Selected(jsDone, true, 1000, 1100, 0, false), true, 330, true,
                 false, false, 0, 1100},
        BarsCase{"EqualIsNotLarger", Selected(jsDone, true, 1000, 1000, 0, false), true, kBar,
                 false, false, false, 0, 1000},
        // A tiny result still shows 3 pixels.
        BarsCase{"MinimumThreePixels", Selected(jsDone, true, 1'000'000, 1, 0, false), true, 3,
                 false, false, false, 0, 1},
        // Half to even on 300 px: 3/8 is 112.5 -> 112, 1/8 is 37.5 -> 38.
        BarsCase{"HalfToEvenDown", Selected(jsDone, true, 8, 3, 0, false), true, 112, false, false,
                 false, 0, 3},
        BarsCase{"HalfToEvenUp", Selected(jsDone, true, 8, 1, 0, false), true, 38, false, false,
                 false, 0, 1},
        // An open job shows the forecast for the current settings.
        BarsCase{"OpenEstimated", Selected(jsOpen, true, 1000, 0, 400, true), true, 120, false,
                 true, false, 0, 400},
        // Done, but the settings changed since: the new forecast, and the
        // marker at the existing result's size.
        BarsCase{"DoneSettingsChanged", Selected(jsDone, true, 1000, 600, 250, true), true, 75,
                 false, true, true, 180, 250},
        // A done job whose result size is unknown has nothing to mark.
        BarsCase{"DoneSizeUnknown", Selected(jsDone, true, 1000, 0, 250, true), true, 75, false,
                 true, false, 0, 250},
        BarsCase{"DoneMarkerMinimum", Selected(jsDone, true, 1'000'000, 2, 250'000, true), true, 75,
                 false, true, true, 3, 250'000},
        // Failed and changed since: the forecast again, no marker.
        BarsCase{"ErrorSettingsChanged", Selected(jsError, true, 1000, 0, 900, true), true, 270,
                 false, true, false, 0, 900},
        BarsCase{"ErrorUnchanged", Selected(jsError, true, 1000, 0, 900, false), false, kBar, false,
                 false, false, 0, 0},
        // Converting: the forecast until the running extrapolation exists.
        BarsCase{"CompressingNoSizeYet", Selected(jsCompressing, true, 1000, 0, 300, false), true,
                 90, false, true, false, 0, 300},
        BarsCase{"CompressingExtrapolated", Selected(jsCompressing, true, 1000, 800, 300, false),
                 true, 240, false, true, false, 0, 800},
        // Not probed: never an estimate.
        BarsCase{"UnprobedOpen", Selected(jsOpen, false, 1000, 0, 400, false), false, kBar, false,
                 false, false, 0, 0},
        // Unknown source size: the full bar.
        BarsCase{"NoSourceSize", Selected(jsDone, true, 0, 500, 0, false), true, kBar, false, false,
                 false, 0, 500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceBarWidthTest, LeavesRoomForALargerResult) {
  EXPECT_EQ(SourceBarWidthFor(600), 500);
  EXPECT_EQ(SourceBarWidthFor(300), 200);
  EXPECT_EQ(SourceBarWidthFor(150), 100);
  EXPECT_EQ(SourceBarWidthFor(0), 0);
}

TEST(ResultDisplayTest, FollowsTheWidthAndShowsEstimated) {
  test::EnsureApp();
  TResultDisplay display;
  EXPECT_EQ(display.title(), " File Size ");
  auto* estimated = display.findChild<QLabel*>("EstimatedLabel");
  ASSERT_NE(estimated, nullptr);
  EXPECT_EQ(estimated->text(), "*estimated");

  display.resize(500, display.sizeHint().height());
  display.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
  TEngineSnapshot s = Selected(jsDone, true, 1000, 600, 250, true);
  s.Jobs.resize(3);  // the rows are not needed and not kept
  display.Refresh(s);
  EXPECT_TRUE(estimated->isVisible());
  const int before = display.SourceBarWidth();
  EXPECT_EQ(display.Bars().ResultWidth, qRound(before * 0.25));
  EXPECT_EQ(display.Bars().DoneWidth, qRound(before * 0.6));
  test::ExpectCleanLayout(&display);
  test::SavePicture(&display, "panel-result-estimated.png");

  display.resize(800, display.height());
  QCoreApplication::processEvents();
  const int after = display.SourceBarWidth();
  EXPECT_GT(after, before);
  EXPECT_EQ(display.Bars().ResultWidth, qRound(after * 0.25)) << "re-laid at the new width";

  display.Refresh(Selected(jsDone, true, 1000, 1500, 0, false));
  EXPECT_FALSE(estimated->isVisible());
  EXPECT_TRUE(display.Bars().ResultLarger);
  test::SavePicture(&display, "panel-result-larger.png");

  display.Refresh(TEngineSnapshot{});
  EXPECT_FALSE(display.Bars().SourceVisible);
  EXPECT_FALSE(display.Bars().ResultVisible);
}

}  // namespace
}  // namespace qnb
