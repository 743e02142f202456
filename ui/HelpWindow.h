// The program's own help window: the help pages shipped with the program in
// a text browser, so that help works on a desktop without a browser set.
// Links between the pages and their anchors stay inside the window; web
// addresses go to the desktop. UI thread only.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace qnb {

class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* owner = nullptr);

  // Shows a local page at its anchor (the address's fragment) and brings the
  // window to the front; a page that is missing says where it was looked for.
  void ShowPage(const QUrl& page);

  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

// Shows a help page in the help window of `owner`: one window, reused. While
// a modal dialog runs, the window belongs to it (the dialog would otherwise
// block it) and comes back to `owner` when the dialog ends. `window` holds
// the help window between calls.
void ShowHelpPage(QWidget* owner, const QUrl& page, QPointer<THelpWindow>& window);

}  // namespace qnb
