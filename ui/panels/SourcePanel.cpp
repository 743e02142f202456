#include "ui/panels/SourcePanel.h"

#include <QGridLayout>
#include <QLabel>

#include "common/CommLib.h"

namespace qnb {

namespace {

// Long container names such as "MOV,MP4,M4A,3GP,3G2,MJ2" may wrap after
// their commas instead of widening the panel.
QString Wrappable(const QString& text) {
  QString out = text;
  return out.replace(QLatin1Char(','), QStringLiteral(",\u200B"));
}

// Two tags as "first – second", a missing one as "-"; "-" when both are.
QString TagPair(const std::string& first, const std::string& second) {
  if (first.empty() && second.empty()) return QStringLiteral("-");
  const auto tag = [](const std::string& value) {
    return value.empty() ? QStringLiteral("-") : QString::fromStdString(value);
  };
  return tag(first) + QStringLiteral(" \u2013 ") + tag(second);
}

}  // namespace

QString ChannelName(int channels) {
  switch (channels) {
    case 0:
      return TSourcePanel::tr("No audio");
    case 1:
      return TSourcePanel::tr("Mono");
    case 2:
      return TSourcePanel::tr("Stereo");
    case 6:
      return TSourcePanel::tr("6 channels (5.1)");
    default:
      return TSourcePanel::tr("%1 ch").arg(channels);
  }
}

TSourcePanel::TSourcePanel(QWidget* parent) : QGroupBox(tr(" Source File "), parent) {
  setObjectName(QStringLiteral("SourcePanel"));
  static const char* const captions[srCount] = {
      "File Format:",   "Duration:",           "File Size:",     "Audio Codec:",
      "Audio Bitrate:", "Audio Channels, Hz:", "Artist, Album:", "Title, Track:"};
  auto* grid = new QGridLayout(this);
  for (int row = 0; row < srCount; ++row) {
    auto* caption = new QLabel(tr(captions[row]), this);
    auto* value = new QLabel(QStringLiteral("-"), this);
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    caption->setBuddy(value);
    values_[std::size_t(row)] = value;
    grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row, 1, Qt::AlignTop);
  }
  // The list's comment column may be out of sight; the error is said here too.
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("SourceError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setStyleSheet(QStringLiteral("color: #c00000;"));
  error_->hide();
  grid->addWidget(error_, srCount, 0, 1, 2, Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(srCount + 1, 1);
}

void TSourcePanel::ShowJob(const TFileItem* job) {
  std::array<QString, srCount> texts;
  texts.fill(QStringLiteral("-"));
  if (job) {
    const QString format = QString::fromStdString(job->FormatName);
    texts[srFormat] = job->Probed || !format.isEmpty() ? format : tr("Not supported");
    texts[srDuration] = QString::fromStdString(job->DurationText);
    texts[srSize] = FormatFileSize(job->SourceSize);
    // The library's descriptive name where it has one.
    texts[srCodec] = QString::fromStdString(
        job->AudioCodecLongName.empty() ? job->AudioCodecName : job->AudioCodecLongName);
    if (job->Probed) {
      texts[srBitrate] = QString::number(job->AudioKbps) + QLatin1Char(' ') + tr("kbit/s");
      texts[srChannels] = tr("%1, %2 Hz").arg(ChannelName(job->Channels)).arg(job->SampleRate);
    }
    const TSourceTags& tags = TagsOf(*job);
    texts[srArtistAlbum] = TagPair(tags.Artist, tags.Album);
    texts[srTitleTrack] = TagPair(tags.Title, tags.Track);
  }
  texts[srFormat] = Wrappable(texts[srFormat]);
  for (int row = 0; row < srCount; ++row)
    values_[std::size_t(row)]->setText(texts[std::size_t(row)]);
  const bool failed = job && job->State == jsError && !job->Comment.empty();
  error_->setText(failed ? tr("Error: %1").arg(QString::fromStdString(job->Comment)) : QString());
  error_->setVisible(failed);
}

QString TSourcePanel::ErrorText() const { return error_->isHidden() ? QString() : error_->text(); }

QString TSourcePanel::Text(TRow row) const {
  return values_[std::size_t(row)]->text().remove(QChar(0x200B));
}

}  // namespace qnb
