#include "ui/AboutBox.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "common/CommLib.h"
#include "ui/Resources.h"

namespace qnb {

namespace {

constexpr int kIconSide = 64;

QString AboutText() {
  return QStringLiteral(
             "<p style='font-size:large'><b>%1</b> %2</p>"
             "<p>Makes audio files smaller by re-encoding them to MP3, OGG, AAC, WMA, AMR, "
             "Opus, FLAC or M4A,<br>"
             "and keeps only the sound of video files.</p>"
             "<p>Copyright &copy; 2021 Halvorix</p>"
             "<p><small>Uses the FFmpeg libraries, loaded at run time, and Qt %3.</small></p>")
      .arg(QLatin1String(kProductName), QCoreApplication::applicationVersion(),
           QLatin1String(qVersion()));
}

}  // namespace

TAboutBox::TAboutBox(TMode mode, QWidget* parent) : QDialog(parent) {
  InitUiResources();
  setWindowTitle(QStringLiteral("About %1").arg(QLatin1String(kProductName)));
  auto* icon = new QLabel;
  icon->setPixmap(QIcon(QStringLiteral(":/icons/quenbrel.svg")).pixmap(kIconSide, kIconSide));
  icon->setAlignment(Qt::AlignHCenter);
  auto* text = new QLabel(AboutText());
  text->setTextFormat(Qt::RichText);
  text->setAlignment(Qt::AlignHCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 18, 24, 18);
  layout->addWidget(icon);
  layout->addWidget(text);
  if (mode == amSplash) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
  } else {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
  }
}

void ShowAboutBox(QWidget* owner) {
  TAboutBox box(TAboutBox::amDialog, owner);
  box.exec();
}

}  // namespace qnb
