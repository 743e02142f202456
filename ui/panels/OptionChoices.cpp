#include "ui/panels/OptionChoices.h"

#include <QCoreApplication>
#include <algorithm>

#include "engine/OutputFormats.h"

namespace qnb {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("qnb::TOptionsPanel", text); }

}  // namespace

const std::vector<TFormatChoice>& FormatChoices() {
  // The rows of the format table, in order. A format with one fixed shape
  // (AMR-NB: mono, 8 kHz, 12.2 kbit/s) shows that shape and locks the audio
  // controls; one without a bit rate (FLAC) greys only the bit-rate controls.
  static const std::vector<TFormatChoice> choices = [] {
    std::vector<TFormatChoice> c;
    for (const TOutputFormat& row : OutputFormats()) {
      TFormatChoice choice;
      choice.Text = Tr(row.DisplayName);
      choice.Hint = Tr(row.MenuHint);
      choice.BitRateApplies = row.BitRateApplies;
      choice.FixedKbps = int(row.Fixed.BitRate / 1000);
      choice.FixedChannels = row.Fixed.Channels;
      choice.FixedSampleRate = row.Fixed.SampleRate;
      choice.HasQuality = !row.Quality.Levels.empty();
      choice.MinKbps = choice.FixedKbps > 0 ? choice.FixedKbps : row.MinKbps;
      choice.MaxKbps = choice.FixedKbps > 0 ? choice.FixedKbps : row.MaxKbps;
      if (!row.BitRateApplies && choice.FixedKbps == 0) {
        // No bit rate (FLAC): the greyed controls keep any user's value.
        for (const TOutputFormat& other : OutputFormats()) {
          if (other.MaxKbps <= 0) continue;
          choice.MinKbps =
              choice.MinKbps > 0 ? std::min(choice.MinKbps, other.MinKbps) : other.MinKbps;
          choice.MaxKbps = std::max(choice.MaxKbps, other.MaxKbps);
        }
      }
      c.push_back(choice);
    }
    return c;
  }();
  return choices;
}

const std::vector<TOptionChoice>& ChannelChoices() {
  static const std::vector<TOptionChoice> choices = {
      {Tr("Original"), Tr("Use the same number of audio channels as the source file has")},
      {Tr("Mono"), Tr("Encode audio data by 1 mono channel")},
      {Tr("Stereo"), Tr("Encode audio data by 2 stereo channels")},
  };
  return choices;
}

const std::vector<TSamplingChoice>& SamplingChoices() {
  static const std::vector<TSamplingChoice> choices = [] {
    std::vector<TSamplingChoice> c;
    c.push_back({{Tr("Original"), Tr("Do not change the sampling rate")}, 0});
    const struct {
      int hz;
      const char* quality;
    } rates[] = {{8000, "low quality"},     {11025, "low quality"},    {16000, "medium quality"},
                 {22050, "medium quality"}, {24000, "medium quality"}, {44100, "CD quality"},
                 {48000, "high quality"}};
    for (const auto& r : rates)
      c.push_back({{QString::number(r.hz),
                    Tr("Encode audio by %1 Hz sampling rate (%2)").arg(r.hz).arg(Tr(r.quality))},
                   r.hz});
    return c;
  }();
  return choices;
}

int SamplingIndexOf(int hz) {
  const auto& choices = SamplingChoices();
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].Hz == hz) return int(i);
  return -1;
}

}  // namespace qnb
