#include "ui/panels/OptionChoices.h"

#include <QCoreApplication>

namespace qnb {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("qnb::TOptionsPanel", text); }

}  // namespace

const std::vector<TFormatChoice>& FormatChoices() {
  // AMR-NB takes one shape only (mono, 8 kHz, 12.2 kbit/s at most), so its
  // entry shows that shape and locks the audio controls.
  static const std::vector<TFormatChoice> choices = [] {
    std::vector<TFormatChoice> c;
    c.push_back({{Tr("Original"), Tr("Do not change the source file format")}});
    c.push_back({{Tr("MP3"), Tr("Produce a MP3 audio file")}});
    c.push_back({{Tr("OGG"), Tr("Produce an OGG audio file")}});
    c.push_back({{Tr("AAC"), Tr("Produce an AAC audio file")}});
    c.push_back({{Tr("WMA"), Tr("Produce a WMA audio file")}});
    c.push_back({{Tr("AMR"), Tr("Produce an AMR audio file")}, false, 12, 1, 8000});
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
