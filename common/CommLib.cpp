#include "common/CommLib.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <stdexcept>

#include "common/PathNames.h"

namespace qnb {

QString FormatDuration(std::int32_t seconds) {
  std::int64_t s = seconds;  // 64 bits so that the lowest value can be negated
  const char* sign = "";
  if (s < 0) {
    sign = "-";
    s = -s;
  }
  return QString::asprintf("%s%.2lld:%.2lld:%.2lld", sign, static_cast<long long>(s / 3600),
                           static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
}

namespace {

QString SizeText(const char* format, float value, const char* unit) {
  // asprintf always prints a point; the user's separator replaces it.
  QString number = QString::asprintf(format, static_cast<double>(value));
  number.replace(QLatin1Char('.'), QLocale().decimalPoint());
  return number + QLatin1Char(' ') + QCoreApplication::translate("CommLib", unit);
}

}  // namespace

QString FormatFileSize(std::int64_t n) {
  // Single precision on purpose: the rounding of the shown figures follows it.
  const float k = static_cast<float>(n) / 1024.0f;
  const float m = static_cast<float>(n) / 1048576.0f;
  if (n < 2048) return SizeText("%2.1f", k, "Kb");
  if (n < 102400) return SizeText("%2.0f", k, "Kb");
  if (n < 1048576) return SizeText("%3.0f", k, "Kb");
  if (n < 10485760) return SizeText("%2.2f", m, "Mb");
  if (n < 104857600) return SizeText("%2.1f", m, "Mb");
  if (n < 1073741824) return SizeText("%3.0f", m, "Mb");
  return SizeText("%2.2f", m / 1024.0f, "Gb");
}

QString PercentNumber(double percent) {
  const double rounded = std::nearbyint(percent);
  if (rounded == 0) return percent > 0 ? QStringLiteral("<1") : QStringLiteral("0");
  return QString::number(static_cast<qint64>(rounded));
}

// The rules themselves live in PathNames, on UTF-8 text.
QString NameWithoutExt(const QString& path) {
  return QString::fromStdString(path::NameWithoutExt(path.toStdString()));
}

QString RemoveExt(const QString& path) {
  return QString::fromStdString(path::RemoveExt(path.toStdString()));
}

QString WithTrailingSlash(const QString& folder) {
  return QString::fromStdString(path::AddTrailingSeparator(folder.toStdString()));
}

QString NameAsStoredOnDisk(const QString& path) {
  // Exact, as the file system matches names: "song.wav" is not "Song.WAV".
  const QFileInfo file(path);
  return !path.endsWith(QLatin1Char('/')) && file.isFile() ? path : QString();
}

QString CachedFileOfUrl(const QString& /*url*/) { return {}; }

}  // namespace qnb
