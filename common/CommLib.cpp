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

std::int64_t FileSizeOfName(const QString& path) {
  if (path.isEmpty()) return 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.size();
}

namespace {

int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

QString PercentDecode(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('+')) {
      bytes += ' ';
    } else if (c != QLatin1Char('%')) {
      // Copy the whole plain run at once so surrogate pairs stay together.
      qsizetype end = i + 1;
      while (end < text.size() && text[end] != QLatin1Char('%') && text[end] != QLatin1Char('+'))
        ++end;
      bytes += text.mid(i, end - i).toUtf8();
      i = end - 1;
    } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
      bytes += '%';
      ++i;
    } else {
      const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        throw std::invalid_argument("Invalid escape \"" + text.mid(i, 3).toStdString() +
                                    "\" in address \"" + text.toStdString() + "\"");
      }
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return QString::fromUtf8(bytes);
}

QString CachedFileOfUrl(const QString& /*url*/) { return {}; }

QString LocalTextToWide(const QByteArray& text) { return QString::fromLocal8Bit(text); }

}  // namespace qnb
