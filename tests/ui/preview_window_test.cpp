// The preview window of a conversion: its caption, its picture shown at its
// own size from a conversion thread, and closing it ending the preview.
#include <QTest>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "ui/widgets/PreviewWindow.h"

namespace qnbtest {
namespace {

TEST(PreviewWindow, CaptionIsThePictureTimeOrNA) {
  EXPECT_EQ(qnb::PreviewCaption(0), "00:00:00.000");
  EXPECT_EQ(qnb::PreviewCaption(3723456789), "01:02:03.457");
  EXPECT_EQ(qnb::PreviewCaption(59999), "00:00:00.060");
  EXPECT_EQ(qnb::PreviewCaption(qnb::NoPictureTime), "N/A");
}

qnb::TPreviewerForm* ShownForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* form = qobject_cast<qnb::TPreviewerForm*>(w); form && form->isVisible()) return form;
  return nullptr;
}

// A BGRA picture of one colour.
struct Picture {
  Picture(int width, int height, std::uint32_t bgra) : pixels(std::size_t(width) * height, bgra) {
    bitmap = {width, height, width * 4, 32, reinterpret_cast<std::uint8_t*>(pixels.data())};
  }
  std::vector<std::uint32_t> pixels;
  qnb::TBitmap bitmap;
};

TEST(PreviewWindow, ShowsThePictureFromAConversionThreadUntilClosed) {
  EnsureWindowApp();
  std::unique_ptr<qnb::TPreviewSink> sink = qnb::PreviewWindows()();
  ASSERT_NE(sink, nullptr);
  const Picture red(64, 48, 0xFFFF0000u);
  bool shown = false;
  std::thread([&] { shown = sink->Show(red.bitmap, 1500000); }).join();
  EXPECT_TRUE(shown);
  QTRY_VERIFY_WITH_TIMEOUT(ShownForm() != nullptr, 10000);
  qnb::TPreviewerForm* form = ShownForm();
  EXPECT_EQ(form->windowTitle(), "00:00:01.500");
  EXPECT_EQ(form->size(), QSize(64, 48));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->grab().toImage().pixel(10, 10), qRgb(255, 0, 0));

  // Dragged by its body, the window follows the mouse.
  const QPoint start = form->pos();
  QTest::mousePress(form, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(form, QPoint(40, 30));
  EXPECT_EQ(form->pos(), start + QPoint(30, 20));
  QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(40, 30));

  form->close();
  std::thread([&] { shown = sink->Show(red.bitmap, 1600000); }).join();
  EXPECT_FALSE(shown);
  sink.reset();
  QTRY_VERIFY_WITH_TIMEOUT(ShownForm() == nullptr, 10000);
}

}  // namespace
}  // namespace qnbtest
