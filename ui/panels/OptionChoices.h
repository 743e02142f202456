// The fixed entries of the three option boxes and their Options-menu
// mirrors: text, menu hint and what a choice implies. The entry's position is
// the value the settings record stores (FileFormat, AudioChannels) or, for
// the sampling rate, maps to it. Constant data; UI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qnb {

struct TOptionChoice {
  QString Text;  // as the box and the menu show it
  QString Hint;  // status hint of the menu entry
};

// A format entry also tells which audio settings the format decides itself.
struct TFormatChoice : TOptionChoice {
  bool BitRateApplies = true;  // false: the bit-rate controls are greyed
  int FixedKbps = 0;           // > 0: the bit-rate box shows this while chosen
  int FixedChannels = 0;       // > 0: the channels box shows this count, greyed
  int FixedSampleRate = 0;     // > 0: the sampling box shows this rate, greyed
  // The bit rates (kbit/s) the format's encoder is asked for; the bit-rate
  // controls offer exactly these.
  int MinKbps = 0;
  int MaxKbps = 0;
  // Whether the format has a quality scale (false: the quality controls grey).
  bool HasQuality = false;

  // Whether choosing the format locks any audio control.
  bool LocksAudio() const { return !BitRateApplies || FixedChannels > 0 || FixedSampleRate > 0; }
};

struct TSamplingChoice : TOptionChoice {
  int Hz = 0;  // 0: keep the source's rate ("Original")
};

// Index = TComprParams::FileFormat.
const std::vector<TFormatChoice>& FormatChoices();
// Index = TComprParams::AudioChannels.
const std::vector<TOptionChoice>& ChannelChoices();
const std::vector<TSamplingChoice>& SamplingChoices();

// The texts or the hints of a list of choices, in order.
template <typename Choice>
QStringList ChoiceTexts(const std::vector<Choice>& choices) {
  QStringList texts;
  for (const TOptionChoice& c : choices) texts << c.Text;
  return texts;
}
template <typename Choice>
QStringList ChoiceHints(const std::vector<Choice>& choices) {
  QStringList hints;
  for (const TOptionChoice& c : choices) hints << c.Hint;
  return hints;
}

// Position of the sampling entry for a rate; -1 when the list has none.
int SamplingIndexOf(int hz);

}  // namespace qnb
