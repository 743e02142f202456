#include "ui/StatusDisplay.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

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
  timeCaption_ = new QLabel(QStringLiteral("Time:"));
  time_ = new QLabel;
  time_->setTextFormat(Qt::PlainText);
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setTextVisible(true);
  progress_->setFixedWidth(220);

  // Status text and progress bar above, the time line below; the running
  // parts keep their room when hidden, so the panels below never move.
  auto* top = new QHBoxLayout;
  top->addWidget(status_, 1);
  top->addWidget(progress_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(timeCaption_);
  bottom->addWidget(time_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addLayout(bottom);
  for (QWidget* part : {static_cast<QWidget*>(progress_), static_cast<QWidget*>(timeCaption_),
                        static_cast<QWidget*>(time_)}) {
    QSizePolicy keep = part->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    part->setSizePolicy(keep);
  }

  // A normal widget of the bar: a hint shown as a message covers it.
  savings_ = new QLabel;
  savings_->setTextFormat(Qt::PlainText);
  statusBar->addWidget(savings_, 1);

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
    progress_->setValue(s.RunMode == TRunMode::All ? s.Progress.OverallPercent
                                                   : s.Progress.FilePercent);
  } else {
    const TStatusLine line = IdleStatusLine(s);
    text = QString::fromStdString(line.Text);
    color = Rgb(line.Rgb);
    progress_->setValue(0);
  }
  savings_->setText(running ? QString() : QString::fromStdString(qnb::SavingsText(s)));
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
QString TStatusDisplay::SavingsText() const { return savings_->text(); }
QString TStatusDisplay::TimeText() const { return time_->text(); }
bool TStatusDisplay::ProgressShown() const { return progress_->isVisibleTo(this); }
int TStatusDisplay::ProgressValue() const { return progress_->value(); }

}  // namespace qnb
