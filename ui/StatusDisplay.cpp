#include "ui/StatusDisplay.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>

#include "engine/FileItem.h"
#include "engine/RunTexts.h"

namespace qnb {

namespace {

constexpr int kIndicatorSize = 16;

QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(QRgb(rgb)); }

}  // namespace

TStatusDisplay::TStatusDisplay(QStatusBar* statusBar, QWidget* parent) : QWidget(parent) {
  status_ = new QLabel;
  QFont bold = status_->font();
  bold.setBold(true);
  status_->setFont(bold);
  status_->setTextFormat(Qt::PlainText);
  status_->setMinimumWidth(200);
  timeCaption_ = new QLabel(QStringLiteral("Time:"));
  time_ = new QLabel;
  time_->setTextFormat(Qt::PlainText);
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setTextVisible(true);
  progress_->setMinimumWidth(160);
  progress_->setMaximumWidth(260);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(status_, 1);
  layout->addWidget(timeCaption_);
  layout->addWidget(time_);
  layout->addSpacing(8);
  layout->addWidget(progress_);
  // Keep the row's height when the running parts are hidden.
  QSizePolicy keep = progress_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(keep);

  indicator_ = new QLabel;
  indicator_->setFixedWidth(2 * kIndicatorSize + 8);
  statusBar->addPermanentWidget(indicator_);
  SetIndicator(false);
}

void TStatusDisplay::Refresh(const TEngineSnapshot& s) {
  const bool running = s.Running;
  timeCaption_->setVisible(running);
  time_->setVisible(running);
  progress_->setVisible(running);
  QString text;
  QColor color;
  if (running) {
    text = QString::fromStdString(RunningStatusText(s));
    color = Rgb(RunningStatusRgb);
    time_->setText(QString::fromStdString(RunTimeText(s)));
    progress_->setValue(s.RunState == jsQueued ? s.OverallPercent : s.FilePercent);
  } else {
    const TStatusLine line = IdleStatusLine(s);
    text = QString::fromStdString(line.Text);
    color = Rgb(line.Rgb);
    progress_->setValue(0);
  }
  status_->setText(text);
  QPalette palette = status_->palette();
  palette.setColor(QPalette::WindowText, color);
  status_->setPalette(palette);
  SetIndicator(running);
}

void TStatusDisplay::SetIndicator(bool running) {
  if (running == running_ && indicator_->pixmap().cacheKey() != 0) return;
  running_ = running;
  const QIcon first(running ? QStringLiteral(":/icons/engine-busy.svg")
                            : QStringLiteral(":/icons/engine-idle.svg"));
  const QIcon second(running ? QStringLiteral(":/icons/disk-busy.svg")
                             : QStringLiteral(":/icons/disk-idle.svg"));
  QPixmap pair(2 * kIndicatorSize + 4, kIndicatorSize);
  pair.fill(Qt::transparent);
  {
    QPainter painter(&pair);
    first.paint(&painter, 0, 0, kIndicatorSize, kIndicatorSize);
    second.paint(&painter, kIndicatorSize + 4, 0, kIndicatorSize, kIndicatorSize);
  }
  indicator_->setPixmap(pair);
  indicator_->setToolTip(running ? QStringLiteral("Compressing") : QStringLiteral("Idle"));
}

QString TStatusDisplay::StatusText() const { return status_->text(); }
QColor TStatusDisplay::StatusColor() const {
  return status_->palette().color(QPalette::WindowText);
}
QString TStatusDisplay::TimeText() const { return time_->text(); }
bool TStatusDisplay::ProgressShown() const { return progress_->isVisibleTo(this); }
int TStatusDisplay::ProgressValue() const { return progress_->value(); }

}  // namespace qnb
