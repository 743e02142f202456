#include "ui/widgets/PreviewWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace qnb {

QString PreviewCaption(std::int64_t pts) {
  if (pts == NoPictureTime || pts < 0) return QStringLiteral("N/A");
  const long long ms = (pts + 500) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return QString::fromLatin1(text);
}

namespace {

// BGRA bytes are Qt's ARGB32 on little-endian machines.
QImage::Format ImageFormat(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 32:
      return QImage::Format_ARGB32;
    case 24:
      return QImage::Format_BGR888;
    case 16:
      return QImage::Format_RGB16;
    case 15:
      return QImage::Format_RGB555;
    default:
      return QImage::Format_Invalid;
  }
}

}  // namespace

QImage PreviewImage(const TBitmap& b) {
  const QImage::Format format = ImageFormat(b.BitsPerPixel);
  if (format == QImage::Format_Invalid) return {};
  if (b.Pixels == nullptr || b.Width <= 0 || b.Height <= 0) return {};
  QImage view(b.Pixels, b.Width, b.Height, b.BytesPerRow, format);
  // The alpha byte of a decoded picture means nothing: show it opaque.
  if (b.BitsPerPixel == 32) return view.convertToFormat(QImage::Format_RGB32);
  if (b.BitsPerPixel == 24) return view.copy();
  // 16 and 15 bits hold blue in their high bits, Qt's formats red.
  return view.rgbSwapped();
}

TPreviewerForm::TPreviewerForm() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowTitle(PreviewCaption(NoPictureTime));
}

void TPreviewerForm::ShowPicture(const QImage& image, const QString& caption) {
  image_ = image;
  setWindowTitle(caption);
  if (size() != image.size()) setFixedSize(image.size());
  if (!placed_) {
    placed_ = true;
    if (const QScreen* screen = QApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
  }
  update();
}

void TPreviewerForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

// The whole picture is a handle: dragging it moves the window.
void TPreviewerForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewerForm::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    move(event->globalPosition().toPoint() - dragOffset_);
  else
    dragging_ = false;
}

void TPreviewerForm::closeEvent(QCloseEvent* event) {
  if (OnClosed) OnClosed();
  OnClosed = nullptr;
  event->accept();
}

namespace {

// What a sink shares with the main thread: the newest picture not yet drawn
// and whether the user closed the window.
struct TPreviewShared {
  std::mutex mutex;
  QImage image;
  QString caption;
  bool drawPending = false;
  std::atomic<bool> closed{false};
  QPointer<TPreviewerForm> form;  // main thread only
};

void DrawPending(const std::shared_ptr<TPreviewShared>& shared) {
  QImage image;
  QString caption;
  {
    std::lock_guard lock(shared->mutex);
    shared->drawPending = false;
    image = std::move(shared->image);
    caption = shared->caption;
  }
  if (shared->closed || image.isNull()) return;
  if (!shared->form) {
    shared->form = new TPreviewerForm;
    shared->form->OnClosed = [weak = std::weak_ptr<TPreviewShared>(shared)] {
      if (auto s = weak.lock()) s->closed = true;
    };
  }
  shared->form->ShowPicture(image, caption);
}

class TPreviewer : public TPreviewSink {
 public:
  ~TPreviewer() override {
    QMetaObject::invokeMethod(
        qApp, [shared = shared_] { delete shared->form.data(); }, Qt::QueuedConnection);
  }

  bool Show(const TBitmap& bitmap, std::int64_t pts) override {
    if (shared_->closed) return false;
    QImage image = PreviewImage(bitmap);
    if (image.isNull()) return false;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->image = std::move(image);
      shared_->caption = PreviewCaption(pts);
      if (shared_->drawPending) return true;
      shared_->drawPending = true;
    }
    QMetaObject::invokeMethod(
        qApp, [shared = shared_] { DrawPending(shared); }, Qt::QueuedConnection);
    return true;
  }

 private:
  std::shared_ptr<TPreviewShared> shared_ = std::make_shared<TPreviewShared>();
};

}  // namespace

TPreviewSinkFactory PreviewWindows() {
  return []() -> std::unique_ptr<TPreviewSink> {
    if (qApp == nullptr) return nullptr;
    return std::make_unique<TPreviewer>();
  };
}

}  // namespace qnb
