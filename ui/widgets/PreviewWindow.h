// The preview window of a conversion: a small tool window that stays on top,
// shows the latest preview picture at its own size with the picture's time
// as its caption, and moves when dragged by its body. Closing it ends the
// preview of its task.
//
// TPreviewerForm lives on the main thread. PreviewWindows() makes the media
// component's preview sinks: each sink is called on a conversion thread,
// copies the picture and hands only the newest one to the main thread, so
// a slow screen never holds the conversion back.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "media/component/PreviewSink.h"

namespace qnb {

// "hh:mm:ss.mmm" of a time in microseconds (rounded to the millisecond), or
// "N/A" for NoPictureTime.
QString PreviewCaption(std::int64_t pts);

// A deep copy of a preview bitmap; a null image for a depth it cannot show
// (8 bits: the window then closes its preview).
QImage PreviewImage(const TBitmap& bitmap);

class TPreviewerForm : public QWidget {
  Q_OBJECT

 public:
  TPreviewerForm();
  void ShowPicture(const QImage& image, const QString& caption);
  // Called once when the user closes the window.
  std::function<void()> OnClosed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QImage image_;
  QPoint dragOffset_;
  bool dragging_ = false;
  bool placed_ = false;
};

// Preview sinks that show their pictures in a TPreviewerForm each. Needs a
// QApplication whose main thread keeps serving events.
TPreviewSinkFactory PreviewWindows();

}  // namespace qnb
