// A small picture of the panels (from panels.qrc), drawn from its vector
// image at the screen's pixel ratio and greyed while disabled. Its size is
// a multiple of the font's line height, so it scales with the text.
#pragma once

#include <QIcon>
#include <QWidget>

namespace qnb {

class TPanelImage : public QWidget {
  Q_OBJECT

 public:
  // resource: a path in panels.qrc, e.g. ":/qnb/panels/small-file.svg".
  TPanelImage(const QString& resource, qreal lineHeights, QWidget* parent = nullptr);

  // False when the image could not be loaded (no SVG support installed).
  bool Loaded() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  qreal lineHeights_;
};

// Registers panels.qrc; the panels call it before they load an image.
void InitPanelResources();

}  // namespace qnb
