#include "engine/ConversionRecipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "common/AsciiText.h"
#include "common/StrFormat.h"
#include "engine/LoudnessPlan.h"
#include "engine/OutputFormats.h"

namespace qnb {

const char* const ResultComment = "Quenbrel - www.halvorix.example";

std::string PickAacEncoder(const TEncoderExists& exists) {
  for (const char* name : {"libfdk_aac", "libaacplus", "libfaac", "libvo_aacenc"})
    if (exists && exists(name)) return name;
  return "aac";
}

std::string FormatSeconds(int milliseconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f", milliseconds * 0.001);
  std::string result(text);
  std::replace(result.begin(), result.end(), ',', '.');
  return result;
}

namespace {

// The job's audio as numbers; the option string writes them. A zero leaves
// the value to the source or the encoder.
struct TAudioChoice {
  std::string Encoder;
  std::int64_t BitRate = 0;  // bit/s
  // Quality mode: the encoder's own quality option ("-q:a") and level, in
  // place of a bit rate; no option: the bit rate holds.
  std::string_view QualityOption;
  double QualityLevel = 0;
  int TypicalKbps = 0;  // quality mode: the level's typical average rate
  int Channels = 0;
  int SampleRate = 0;  // Hz
  std::string SampleFormat;
  std::string Layout;
  std::string SurroundOptions;
};

// The chosen format's row; nullptr for "Original" (and unknown values,
// which are taken as "Original").
const TOutputFormat* ChosenFormat(const TComprParams& params) {
  const TOutputFormat* row = FindOutputFormat(params.FileFormat);
  return row && row->Index > 0 ? row : nullptr;
}

// The rules an encoder follows: those of the format that writes with it,
// else those of "Original".
const TOutputFormat& RulesOfEncoder(const std::string& encoder) {
  const TOutputFormat* row = FindOutputFormatByEncoder(encoder);
  return row ? *row : OutputFormats().front();
}

std::string ContainerFor(const TComprParams& params, const TFileItem& job) {
  if (const TOutputFormat* chosen = ChosenFormat(params)) return chosen->Muxer;
  // A source in one of the formats is written with that format's muxer
  // (an .m4a source with the MP4 audio muxer of the M4A row).
  const std::string name = AsciiLower(job.FormatName);
  if (const TOutputFormat* row = FindOutputFormatByName(name); row && row->Index > 0)
    return row->Muxer;
  return name;
}

// The channels the encoder is given: the chosen count, else the source's
// (two when unknown).
int ChannelsOf(const TAudioChoice& audio, const TFileItem& job) {
  if (audio.Channels > 0) return audio.Channels;
  return job.Channels > 0 ? job.Channels : 2;
}

// A quality level in the encoder's own terms, as the option string writes it.
std::string LevelText(double level) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, level).ptr;
  return std::string(text, end);
}

// Quality mode on an encoder with a scale: its level, or its variable-rate
// target scaled to the channel count.
void ChooseQuality(TAudioChoice& audio, const TQualityScale& scale, int quality,
                   const TFileItem& job) {
  const std::size_t level = std::size_t(std::clamp(quality, 0, kMaxAudioQuality));
  const int channels = ChannelsOf(audio, job);
  audio.TypicalKbps = scale.TypicalKbps[level] * channels / 2;
  if (std::string_view(scale.Option) == "-b:a") {
    audio.BitRate = std::llround(scale.Levels[level] * 1000 * channels / 2);
  } else {
    audio.QualityOption = scale.Option;
    audio.QualityLevel = scale.Levels[level];
  }
}

TAudioChoice ChooseAudio(const TComprParams& params, const TFileItem& job,
                         const TCodecMap& codecMap) {
  const TOutputFormat* chosen = ChosenFormat(params);
  const std::string encoder =
      chosen ? chosen->Encoder : codecMap.ValueIgnoringCase(job.AudioCodecName);
  const TOutputFormat& rules = chosen ? *chosen : RulesOfEncoder(encoder);
  // Quality mode holds where the encoder has a scale; elsewhere the bit rate decides.
  const bool byQuality = QualityMode(params) && !rules.Quality.Levels.empty();
  TAudioChoice audio;
  // A lossless format has no bit rate, so bit rate 0 does not mean "copy" there.
  if (!byQuality && params.AudioBitrate < 1 && !(chosen && chosen->Lossless)) {
    audio.Encoder = "copy";
  } else {
    audio.Encoder = encoder;
    audio.SampleRate = std::max(params.AudioSampling, 0);
    if (params.AudioChannels == chMono)
      audio.Channels = 1;
    else if (params.AudioChannels == chStereo)
      audio.Channels = 2;
    if (byQuality)
      ChooseQuality(audio, rules.Quality, params.AudioQuality, job);
    else if (rules.BitRateApplies)
      audio.BitRate = std::int64_t(RecipeKbps(rules, params.AudioBitrate)) * 1000;
    if (rules.Lossless)
      audio.SampleFormat = job.BitsPerSample > 16 ? rules.Depth.Deeper : rules.Depth.UpTo16Bits;
  }
  // An encoder with one fixed shape (AMR-NB) takes it whatever was chosen above.
  const TOutputFormat* fixed =
      chosen && chosen->Fixed.BitRate > 0 ? chosen : FindOutputFormatByEncoder(audio.Encoder);
  if (fixed && fixed->Fixed.BitRate > 0) {
    audio.Channels = fixed->Fixed.Channels;
    audio.Encoder = fixed->Encoder;
    audio.SampleRate = fixed->Fixed.SampleRate;
    audio.BitRate = fixed->Fixed.BitRate;
  }
  return audio;
}

// The nearest of a ladder of bit rates (kbit/s) that the encoder takes, or
// the asked one when it takes none of them.
std::int64_t NearestAcceptedBitRate(const std::string& encoder, int rate, int channels,
                                    std::int64_t asked, const TEncoderAccepts& accepts) {
  static const int ladder[] = {16,  24,  32,  40,  48,  56,  64,  80,  96,  112, 128,
                               160, 192, 224, 256, 320, 384, 448, 512, 640, 768};
  std::int64_t best = asked;
  for (const int kbps : ladder) {
    const std::int64_t candidate = std::int64_t(kbps) * 1000;
    const bool nearer = best == asked || std::llabs(candidate - asked) < std::llabs(best - asked);
    if (nearer && accepts(encoder, rate, channels, candidate)) best = candidate;
  }
  return best;
}

// The nearest of the usual sampling rates that `takes`, the higher one on
// a tie; 0 when it takes none.
int NearestRate(int rate, const std::function<bool(int)>& takes) {
  static const int rates[] = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                              44100, 48000, 88200, 96000, 176400, 192000};
  int best = 0;
  for (const int candidate : rates) {
    const bool nearer = best == 0 || std::abs(candidate - rate) <= std::abs(best - rate);
    if (nearer && takes(candidate)) best = candidate;
  }
  return best;
}

// Some encoders take only a highest rate or channel count (Vorbis and WMA
// at most 48 kHz, WMA at most two channels), a few rates only (Opus), their
// own layouts of surround sound (Opus), and Vorbis and Opus only a range of
// bit rates that depends on rate and channels.
void FitToEncoder(TAudioChoice& audio, const TFileItem& job, const TEncoderAccepts& accepts) {
  const TOutputFormat* row = FindOutputFormatByEncoder(audio.Encoder);
  if (!row) return;
  if (row->MaxSampleRate > 0 && audio.SampleRate == 0 && job.SampleRate > row->MaxSampleRate)
    audio.SampleRate = row->MaxSampleRate;
  if (row->MaxChannels > 0 && audio.Channels == 0 && job.Channels > row->MaxChannels)
    audio.Channels = row->MaxChannels;
  int rate = audio.SampleRate > 0 ? audio.SampleRate : job.SampleRate;
  const int channels = audio.Channels > 0 ? audio.Channels : job.Channels;
  if (channels > 0 && std::size_t(channels) < row->SurroundLayouts.size() &&
      *row->SurroundLayouts[std::size_t(channels)]) {
    audio.Layout = row->SurroundLayouts[std::size_t(channels)];
    audio.SurroundOptions = row->SurroundOptions;
  }
  if (rate <= 0 || channels <= 0 || !accepts) return;
  const std::string& encoder = audio.Encoder;
  // At its own default bit rate (0).
  if (row->FitSampleRate && !accepts(encoder, rate, channels, 0)) {
    if (const int nearest =
            NearestRate(rate, [&](int r) { return accepts(encoder, r, channels, 0); })) {
      rate = nearest;
      audio.SampleRate = rate;
    }
  }
  if (!row->FitBitRate) return;
  const std::int64_t asked = audio.BitRate;
  if (asked <= 0 || accepts(encoder, rate, channels, asked)) return;
  const auto fitted = [&](int r) {
    return NearestAcceptedBitRate(encoder, r, channels, asked, accepts);
  };
  // Vorbis opens below 8 kHz at its default bit rate only: when no bit rate
  // fits the rate, the nearest rate that takes one is asked for.
  if (row->FitSampleRate && !accepts(encoder, rate, channels, fitted(rate))) {
    if (const int nearest =
            NearestRate(rate, [&](int r) { return accepts(encoder, r, channels, fitted(r)); })) {
      rate = nearest;
      audio.SampleRate = rate;
    }
  }
  audio.BitRate = fitted(rate);
}

void Append(std::string& options, const std::string& item) {
  options += ' ';
  options += item;
}

// The items that keep the source's cover picture, in place of "-vn" for a
// container that writes it as a picture stream, before "-vn" for one that
// carries it in a comment; just "-vn" when the source has none or the
// container has no place for it.
void AppendCoverAndNoVideo(std::string& options, const std::string& container,
                           const TFileItem& job) {
  const TOutputFormat* row = FindOutputFormatByMuxer(container);
  const bool fits = row && (row->MaxCoverBytes == 0 || job.PictureBytes <= row->MaxCoverBytes);
  const TCoverArt cover = fits && job.PictureStream >= 0 ? row->Cover : TCoverArt::None;
  const std::string picture = "0:" + std::to_string(job.PictureStream);
  if (cover == TCoverArt::PictureStream && job.AudioStream >= 0) {
    Append(options, "-map 0:" + std::to_string(job.AudioStream));
    Append(options, "-map " + picture);
    Append(options, "-c:v copy");
    Append(options, "-disposition:v attached_pic");
    return;
  }
  if (cover == TCoverArt::PictureComment) Append(options, "-picture_comment " + picture);
  Append(options, "-vn");
}

// Why a container that keeps covers gets none of the source's.
std::string CoverRemark(const std::string& container, const TFileItem& job) {
  const TOutputFormat* row = FindOutputFormatByMuxer(container);
  if (!row || row->Cover == TCoverArt::None) return {};
  if (job.PictureDamaged) return "The cover picture is damaged and was left out";
  if (job.PictureStream >= 0 && row->MaxCoverBytes > 0 && job.PictureBytes > row->MaxCoverBytes)
    return Format("The cover picture (%.1f MiB) was left out: %s holds at most 16 MiB",
                  double(job.PictureBytes) / (1 << 20), row->DisplayName);
  return {};
}

std::string OutputOptionString(const TComprParams& params, const TFileItem& job,
                               const std::string& container, TAudioChoice audio,
                               const TEncoderExists& exists) {
  std::string options;
  Append(options, "-sn");
  Append(options, std::string("-metadata comment=\"") + ResultComment + "\"");
  for (const std::string& item : ReplayGainItems(params, job.Loudness, container))
    Append(options, item);
  const int cut = params.TrimE - params.TrimB;
  if (params.TrimE > 0 && cut > 0) Append(options, "-t " + FormatSeconds(cut));
  if (!container.empty()) Append(options, "-f " + container);
  if (!audio.Encoder.empty()) {
    if (audio.Encoder.find("aac") != std::string::npos || audio.Encoder == "libfaad")
      audio.Encoder = PickAacEncoder(exists);
    Append(options, "-c:a " + audio.Encoder);
    // The built-in AAC encoder opens only with experimental strictness.
    if (audio.Encoder == "aac") Append(options, "-astrict experimental");
  }
  if (!audio.QualityOption.empty())
    Append(options, std::string(audio.QualityOption) + " " + LevelText(audio.QualityLevel));
  if (audio.BitRate > 0) Append(options, "-b:a " + std::to_string(audio.BitRate));
  if (audio.Channels > 0) Append(options, "-ac " + std::to_string(audio.Channels));
  if (audio.SampleRate > 0) Append(options, "-ar " + std::to_string(audio.SampleRate));
  if (!audio.Layout.empty()) Append(options, "-channel_layout " + audio.Layout);
  if (!audio.SurroundOptions.empty()) Append(options, audio.SurroundOptions);
  if (!audio.SampleFormat.empty()) Append(options, "-sample_fmt " + audio.SampleFormat);
  const std::string gain = LoudnessFilter(params, PlanLoudness(params, job.Loudness));
  if (!gain.empty() && audio.Encoder != "copy") Append(options, "-af " + gain);
  AppendCoverAndNoVideo(options, container, job);
  return options;
}

}  // namespace

int RecipeKbps(const TOutputFormat& rules, int chosenKbps) {
  return std::clamp(chosenKbps, rules.MinKbps, std::max(rules.MinKbps, rules.MaxKbps));
}

std::int64_t RecipeBitRate(const TComprParams& params, const TFileItem& job,
                           const TCodecMap& codecMap, const TEncoderAccepts& accepts) {
  TAudioChoice audio = ChooseAudio(params, job, codecMap);
  FitToEncoder(audio, job, accepts);
  if (!audio.QualityOption.empty()) return std::int64_t(audio.TypicalKbps) * 1000;
  return audio.BitRate;
}

TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderExists& exists, const TEncoderAccepts& accepts) {
  TConversionRecipe recipe;
  recipe.Input.FileName = job.SourceFile;
  if (params.TrimB > 0) recipe.Input.Options = " -ss " + FormatSeconds(params.TrimB);
  recipe.Output.FileName = outputFile;
  TAudioChoice audio = ChooseAudio(params, job, codecMap);
  FitToEncoder(audio, job, accepts);
  const std::string container = ContainerFor(params, job);
  recipe.Output.Options = OutputOptionString(params, job, container, audio, exists);
  recipe.Remark = CoverRemark(container, job);
  return recipe;
}

TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderQuery& encoders) {
  return BuildRecipe(
      params, job, outputFile, codecMap,
      [&encoders](const std::string& name) { return encoders.EncoderExists(name); },
      [&encoders](const std::string& encoder, int rate, int channels, std::int64_t bitRate) {
        return encoders.EncoderAccepts(encoder, rate, channels, bitRate);
      });
}

std::int64_t RecipeBitRate(const TComprParams& params, const TFileItem& job,
                           const TCodecMap& codecMap, const TEncoderQuery& encoders) {
  return RecipeBitRate(
      params, job, codecMap,
      [&encoders](const std::string& encoder, int rate, int channels, std::int64_t bitRate) {
        return encoders.EncoderAccepts(encoder, rate, channels, bitRate);
      });
}

}  // namespace qnb
