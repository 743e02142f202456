#include "ui/profiles/ProfileTip.h"

#include <QStringList>

#include "ui/panels/OptionChoices.h"

namespace qnb {

namespace {

// "m:ss", or "h:mm:ss" from an hour on; tenths where the cut has them.
QString CutTime(std::int32_t ms) {
  const int seconds = ms / 1000;
  QString text =
      seconds >= 3600
          ? QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600)
                .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'))
          : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (ms % 1000 >= 100) text += QStringLiteral(".%1").arg(ms % 1000 / 100);
  return text;
}

QString CutText(const TComprParams& p) {
  if (p.TrimB <= 0 && p.TrimE <= 0) return QStringLiteral("no cut");
  if (p.TrimE <= 0) return QStringLiteral("cut from %1").arg(CutTime(p.TrimB));
  return QStringLiteral("cut %1 to %2").arg(CutTime(p.TrimB), CutTime(p.TrimE));
}

}  // namespace

QString ProfileTip(const TComprParams& p) {
  const auto& formats = FormatChoices();
  const TFormatChoice* format = p.FileFormat < formats.size() ? &formats[p.FileFormat] : nullptr;
  // A format of one fixed shape uses it whatever the profile holds.
  const int kbps = format && format->FixedKbps > 0 ? format->FixedKbps : p.AudioBitrate;
  const int channels = format && format->FixedChannels > 0 ? format->FixedChannels
                       : p.AudioChannels == chMono         ? 1
                       : p.AudioChannels == chStereo       ? 2
                                                           : 0;
  const int hz = format && format->FixedSampleRate > 0 ? format->FixedSampleRate : p.AudioSampling;
  QStringList parts;
  parts << (format ? format->Text : QStringLiteral("format %1").arg(p.FileFormat));
  if (QualityMode(p) && (!format || format->HasQuality))
    parts << QStringLiteral("quality %1 of 10").arg(p.AudioQuality);
  else if (!format || format->BitRateApplies)
    parts << (kbps > 0 ? QStringLiteral("%1 kbit/s").arg(kbps)
                       : QStringLiteral("the source's bit rate"));
  parts << (channels == 1   ? QStringLiteral("mono")
            : channels == 2 ? QStringLiteral("stereo")
                            : QStringLiteral("the source's channels"));
  parts << (hz > 0 ? QStringLiteral("%1 Hz").arg(hz)
                   : QStringLiteral("the source's sampling rate"));
  parts << CutText(p);
  const QString album = p.LoudnessAlbum ? QStringLiteral(" per album") : QString();
  if (p.Loudness == lmTarget)
    parts << QStringLiteral("normalised to %1 LUFS%2")
                 .arg(p.LoudnessTarget / 10.0, 0, 'f', 1)
                 .arg(album);
  else if (p.Loudness == lmReplayGain)
    parts << QStringLiteral("ReplayGain tags%1").arg(album);
  return parts.join(QStringLiteral(", "));
}

}  // namespace qnb
