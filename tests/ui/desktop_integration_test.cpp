// What the program installs for the desktop: the desktop entry's types, the
// help pages beside the program and the icons.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <algorithm>

#include "WindowTestSupport.h"
#include "engine/SourceTypes.h"
#include "ui/HelpLinks.h"
#include "ui/Resources.h"

namespace qnbtest {
namespace {

// Reads the MimeType line of the desktop entry in the source tree and checks that every accepted
// extension known to this machine's MIME database maps to a listed type, either by its name or by
// one of its aliases. It also checks that the help contents page beside the built program carries
// an id for each help topic's URL fragment, and that the help folder lookup prefers a help folder
// beside the program over the installed share layout. Finally, it checks that each bundled icon
// renders at 32x32.
QStringList DesktopMimeTypes() {
  QFile entry(QStringLiteral(QNB_SOURCE_DIR "/app/desktop/quenbrel.desktop"));
  // An unreadable entry gives an empty list, which the test turns into a failure instead of a loop
  // that checks nothing.
  if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  // The 9 characters of "MimeType=" are skipped and the rest is split on ';', so a trailing ';'
  // adds no empty name: "MimeType=a;b;" gives a and b.
  for (const QByteArray& line : entry.readAll().split('\n'))
    if (line.startsWith("MimeType="))
      return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  return {};
}

TEST(DesktopEntry, OffersTheProgramForTheAcceptedTypes) {
  const QStringList listed = DesktopMimeTypes();
  ASSERT_FALSE(listed.isEmpty());
  QMimeDatabase db;
  for (const char* ext : {"mp3", "ogg", "wav", "flac", "m4a", "aac", "wma", "amr", "opus", "avi",
                          "mkv", "mp4", "mov", "webm", "mpg", "3gp", "flv", "wmv"}) {
    const QString name = QStringLiteral("x.") + QLatin1String(ext);
    // An extension must first be one the engine accepts, or a desktop listing for it would offer a
    // file the program refuses.
    ASSERT_TRUE(qnb::IsAcceptedSource(name.toStdString())) << ext;
    // Only the extension is matched, so no file of that name has to exist.
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isDefault()) continue;  // this machine's database does not know it
    // The entry may list an alias rather than the canonical name, so both count.
    QStringList names = type.aliases();
    names << type.name();
    const bool offered = std::any_of(names.begin(), names.end(),
                                     [&](const QString& n) { return listed.contains(n); });
    EXPECT_TRUE(offered) << ext << " " << type.name().toStdString();
  }
}

TEST(HelpPages, ShippedBesideTheProgramWithTheirTopics) {
  const QString program = QStringLiteral(QNB_BINARY_DIR "/app");
  const QUrl contents = qnb::HelpPageUrl(program, qnb::htContents);
  ASSERT_TRUE(QFileInfo::exists(contents.toLocalFile())) << contents.toString().toStdString();
  QFile page(contents.toLocalFile());
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  for (int topic : {qnb::htContents, qnb::htLicense, qnb::htPreferences, qnb::htBatchOptions,
                    qnb::htTroubleshooting, qnb::htPlaying}) {
    // Each topic's anchor is its URL fragment, searched for as id="…" in the page's raw bytes.
    const QString anchor = qnb::HelpPageUrl(program, topic).fragment();
    EXPECT_TRUE(html.contains(("id=\"" + anchor + "\"").toUtf8())) << anchor.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(qnb::GettingStartedUrl(program).toLocalFile()));
}

TEST(HelpPages, InstalledLayoutIsFoundFromTheProgramFolder) {
  TempDir prefix;
  // At first only the share layout exists, so it is the answer. Once bin/help exists, the folder
  // beside the program wins; bin ends in "/", so that folder is bin + "help".
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quenbrel" / "help");
  const QString bin = QString::fromStdString((prefix / "bin").string()) + "/";
  EXPECT_EQ(qnb::HelpFolder(bin),
            QString::fromStdString((prefix / "share" / "quenbrel" / "help").string()));
  fs::create_directories(prefix / "bin" / "help");
  EXPECT_EQ(qnb::HelpFolder(bin), bin + "help");
}

TEST(Icons, BundledImagesLoad) {
  EnsureWindowApp();
  qnb::InitUiResources();
  for (const char* name :
       {"quenbrel", "open", "profile", "compress", "compress-all", "pause", "stop", "play", "help",
        "engine-idle", "engine-busy", "disk-idle", "disk-busy"}) {
    const QIcon icon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
    // A missing or unreadable image gives a null pixmap.
    EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << name;
  }
}

}  // namespace
}  // namespace qnbtest
