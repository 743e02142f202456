#include "ui/panels/PanelImage.h"

#include <QPainter>

// Resources of a static library are registered by hand, outside any namespace.
static void InitPanelsQrc() { Q_INIT_RESOURCE(panels); }

namespace qnb {

void InitPanelResources() {
  static const bool done = (InitPanelsQrc(), true);
  (void)done;
}

TPanelImage::TPanelImage(const QString& resource, qreal lineHeights, QWidget* parent)
    : QWidget(parent), lineHeights_(lineHeights) {
  InitPanelResources();
  icon_ = QIcon(resource);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool TPanelImage::Loaded() const { return !icon_.pixmap(QSize(16, 16)).isNull(); }

QSize TPanelImage::sizeHint() const {
  const int side = qRound(fontMetrics().height() * lineHeights_);
  return {side, side};
}

void TPanelImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  icon_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace qnb
