// The " Source File " panel: format, duration, size, codec (the library's
// descriptive name), bit rate and channels of the selected job's source,
// its artist and album, title and track as tagged (what names from tags
// use),
// and under them the job's comment when the job ended in an error. It shows
// a copy of a job and keeps no reference to it. UI thread only.
#pragma once

#include <QGroupBox>
#include <array>

#include "engine/FileItem.h"

class QLabel;

namespace qnb {

// The name of a channel count: 0 "No audio", 1 "Mono", 2 "Stereo",
// 6 "6 channels (5.1)", otherwise "N ch".
QString ChannelName(int channels);

class TSourcePanel : public QGroupBox {
  Q_OBJECT

 public:
  // The rows of the panel, top to bottom.
  enum TRow {
    srFormat,
    srDuration,
    srSize,
    srCodec,
    srBitrate,
    srChannels,
    srArtistAlbum,  // "artist – album" as tagged
    srTitleTrack,   // "title – track"
    srCount
  };

  explicit TSourcePanel(QWidget* parent = nullptr);

  // Shows the job's source; null (no selection) shows "-" in every row.
  void ShowJob(const TFileItem* job);

  // The text of a row as shown.
  QString Text(TRow row) const;
  // The error shown under the rows; empty when none is.
  QString ErrorText() const;

 private:
  std::array<QLabel*, srCount> values_{};
  QLabel* error_ = nullptr;
};

}  // namespace qnb
