#include "ui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace qnb {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 640;

// A size that fits the screen the window opens on.
QSize FittedSize(const QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  QSize size(kWidth, kHeight);
  if (screen) size = size.boundedTo(screen->availableSize() * 9 / 10);
  return size;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Quenbrel Help"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(true);

  auto* bar = new QToolBar(this);
  const QStyle* style = this->style();
  QAction* back = bar->addAction(style->standardIcon(QStyle::SP_ArrowBack), tr("&Back"), browser_,
                                 &QTextBrowser::backward);
  back->setShortcut(QKeySequence::Back);
  QAction* forward = bar->addAction(style->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"),
                                    browser_, &QTextBrowser::forward);
  forward->setShortcut(QKeySequence::Forward);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  auto* close = new QAction(this);
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(browser_, 1);
  resize(FittedSize(this));
}

void THelpWindow::ShowPage(const QUrl& page) {
  if (page.isLocalFile() && !QFileInfo::exists(page.toLocalFile())) {
    browser_->setPlainText(tr("The help pages were not found: %1 does not exist.")
                               .arg(QDir::toNativeSeparators(page.toLocalFile())));
  } else {
    browser_->setSource(page);
  }
  show();
  raise();
  activateWindow();
}

namespace {

// Moves the help window to another owner where it stays, shown as it was.
void MoveHelpWindow(THelpWindow* window, QWidget* owner) {
  if (window->parentWidget() == owner) return;
  const QRect place = window->geometry();
  const bool shown = window->isVisible();
  window->setParent(owner, window->windowFlags());
  window->setGeometry(place);
  if (shown) window->show();
}

}  // namespace

void ShowHelpPage(QWidget* owner, const QUrl& page, QPointer<THelpWindow>& window) {
  if (!window) window = new THelpWindow(owner);
  // A window of the modal dialog in front is not blocked by it; when the
  // dialog ends the window goes back to its owner instead of closing with it.
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (dialog && dialog != owner && window->parentWidget() != dialog) {
    MoveHelpWindow(window, dialog);
    QPointer<THelpWindow> moved = window;
    QPointer<QWidget> home = owner;
    QObject::connect(
        dialog, &QDialog::finished, window,
        [moved, home] {
          if (moved && home) MoveHelpWindow(moved, home);
        },
        Qt::SingleShotConnection);
  } else if (!dialog) {
    MoveHelpWindow(window, owner);
  }
  window->ShowPage(page);
}

}  // namespace qnb
