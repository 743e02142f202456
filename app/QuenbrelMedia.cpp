// quenbrel-media: the media conversion component on the command line; the
// program's logic lives in the cli layer. In the desktop build, -preview
// runs the conversion beside an event loop that shows the preview window.
#include <string>
#include <vector>

#include "cli/MediaFrontEnd.h"

#ifdef QNB_PREVIEW_WINDOW
#include <QApplication>
#include <thread>

#include "ui/widgets/PreviewWindow.h"

namespace {

int RunWithPreviewWindow(int argc, char** argv, const std::vector<std::string>& args) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int status = 1;
  std::thread conversion([&] {
    status = qnb::cli::RunMediaFrontEnd(args, qnb::PreviewWindows());
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  QApplication::exec();
  conversion.join();
  return status;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef QNB_PREVIEW_WINDOW
  if (qnb::cli::WantsPreview(args)) return RunWithPreviewWindow(argc, argv, args);
#endif
  return qnb::cli::RunMediaFrontEnd(args);
}
