#include "ui/panels/ResultDisplay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qnb {

namespace {

// The snapshot fields the bars depend on, without the job rows.
TEngineSnapshot SelectionOf(const TEngineSnapshot& s) {
  TEngineSnapshot kept;
  kept.SelectedIndex = s.SelectedIndex;
  kept.Selected = s.Selected;
  kept.SelectedSourceSize = s.SelectedSourceSize;
  kept.SelectedResultSize = s.SelectedResultSize;
  kept.SelectedEstimate = s.SelectedEstimate;
  kept.SelectedCanCompress = s.SelectedCanCompress;
  return kept;
}

const QColor kSourceFill(0xDD, 0xE4, 0xEC);
const QColor kSourceFrame(0x7A, 0x8C, 0xA3);
const QColor kResultFill(0xD2, 0xEB, 0xD3);
const QColor kResultFrame(0x4E, 0x94, 0x55);
const QColor kLargerFill(0xF6, 0xD4, 0xD0);
const QColor kLargerFrame(0xC0, 0x50, 0x4D);
const QColor kDoneFrame(0x1B, 0x5E, 0x20);
const QColor kGuide(0x80, 0x80, 0x80);
const QColor kBarText(0x20, 0x20, 0x20);

}  // namespace

// Paints the two bars, the done marker and the guides.
class TResultBarsView : public QWidget {
 public:
  explicit TResultBarsView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  void SetSelection(const TEngineSnapshot& s) {
    selection_ = SelectionOf(s);
    Recompute();
  }
  const TResultBars& Bars() const { return bars_; }
  int SourceWidth() const { return SourceBarWidthFor(width()); }

  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40, BarsHeight()};
  }
  QSize minimumSizeHint() const override {
    const int text = fontMetrics().horizontalAdvance(QStringLiteral("000.00 Mb*"));
    return {text * 2, BarsHeight()};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Recompute(); }
  void paintEvent(QPaintEvent*) override;

 private:
  int RowHeight() const { return fontMetrics().height() + 6; }
  int RowGap() const { return fontMetrics().height() / 3; }
  int BarsHeight() const { return 2 * RowHeight() + RowGap(); }
  void Recompute() {
    bars_ = ComputeResultBars(selection_, SourceWidth());
    update();
  }
  void PaintBar(QPainter& p, const QRect& bar, const QColor& fill, const QColor& frame);
  void PaintText(QPainter& p, const QRect& bar, const QString& text, const QColor& color);

  TEngineSnapshot selection_;
  TResultBars bars_;
};

void TResultBarsView::PaintBar(QPainter& p, const QRect& bar, const QColor& fill,
                               const QColor& frame) {
  p.setPen(frame);
  p.setBrush(fill);
  p.drawRect(bar.adjusted(0, 0, -1, -1));
}

void TResultBarsView::PaintText(QPainter& p, const QRect& bar, const QString& text,
                                const QColor& color) {
  // Inside the bar when it fits, else just behind its end.
  const int pad = fontMetrics().averageCharWidth() / 2 + 2;
  const int textWidth = fontMetrics().horizontalAdvance(text);
  const int x = textWidth + 2 * pad <= bar.width() ? bar.left() + pad : bar.right() + 1 + pad;
  p.setPen(color);
  p.drawText(QRect(x, bar.top(), width() - x, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
             text);
}

void TResultBarsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int source = SourceWidth();
  const QRect sourceRow(0, 0, source, RowHeight());
  const QRect resultRow(0, RowHeight() + RowGap(), bars_.ResultWidth, RowHeight());
  const QColor resultColor = bars_.ResultLarger ? kResultTooLargeColor : kResultSizeColor;
  if (bars_.SourceVisible) PaintBar(p, sourceRow, kSourceFill, kSourceFrame);
  if (bars_.ResultVisible)
    PaintBar(p, resultRow, bars_.ResultLarger ? kLargerFill : kResultFill,
             bars_.ResultLarger ? kLargerFrame : kResultFrame);
  if (bars_.DoneVisible) {
    // A frame over the result row: the size of the result that exists now.
    p.setPen(QPen(kDoneFrame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(resultRow.left() + 1, resultRow.top() + 1, bars_.DoneWidth - 2,
                      resultRow.height() - 2));
  }
  p.setPen(QPen(kGuide, 1, Qt::DotLine));
  for (int quarter = 1; quarter <= 3; ++quarter) {
    const int x = source * quarter / 4;
    p.drawLine(x, 0, x, height() - 1);
  }
  if (bars_.SourceVisible) PaintText(p, sourceRow, bars_.SourceText, kBarText);
  if (bars_.ResultVisible) PaintText(p, resultRow, bars_.ResultText, resultColor);
}

TResultDisplay::TResultDisplay(QWidget* parent) : QGroupBox(tr(" File Size "), parent) {
  setObjectName(QStringLiteral("ResultDisplay"));
  view_ = new TResultBarsView(this);
  view_->setObjectName(QStringLiteral("ResultBars"));
  estimated_ = new QLabel(tr("*estimated"), this);
  estimated_->setObjectName(QStringLiteral("EstimatedLabel"));
  QSizePolicy keep = estimated_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);  // the bars do not jump when it shows
  estimated_->setSizePolicy(keep);
  estimated_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addWidget(estimated_);
  layout->addStretch(1);
}

void TResultDisplay::Refresh(const TEngineSnapshot& s) {
  view_->SetSelection(s);
  estimated_->setVisible(view_->Bars().Estimated);
}

const TResultBars& TResultDisplay::Bars() const { return view_->Bars(); }

int TResultDisplay::SourceBarWidth() const { return view_->SourceWidth(); }

}  // namespace qnb
