#include "engine/ConversionRecipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "media/loader/FFApi.h"
#include "media/core/FFmpegRecords.h"

namespace qnb {

const char* const ResultComment = "Quenbrel - www.halvorix.example";

bool LibraryHasEncoder(const std::string& name) {
  return ff::avcodec_find_encoder_by_name != nullptr &&
         ff::avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

bool LibraryAcceptsShape(const std::string& encoder, int rate, int channels, std::int64_t bitRate) {
  if (ff::avcodec_open2 == nullptr) return true;
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoder.c_str());
  if (!codec) return true;
  CodecContextPtr context(ff::avcodec_alloc_context3(codec));
  if (!context) return true;
  context->sample_rate = rate;
  context->time_base = AVRational{1, rate};
  ff::av_channel_layout_default(&context->ch_layout, channels);
  context->bit_rate = bitRate;
  context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  return ff::avcodec_open2(context.get(), codec, nullptr) >= 0;
}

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

struct TAudioChoice {
  std::string Encoder;
  std::string BitRate;
  std::string Channels;
  std::string Sampling;
};

std::string ToLowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string ContainerFor(const TComprParams& params, const TFileItem& job) {
  static const char* const containers[] = {"", "mp3", "ogg", "adts", "asf", "amr"};
  if (params.FileFormat > 0 && params.FileFormat < std::size(containers))
    return containers[params.FileFormat];
  const std::string name = ToLowerAscii(job.FormatName);
  if (name == "aac") return "adts";
  if (name == "wma") return "asf";
  // The libraries write .m4a files with the muxer of that name family.
  if (name == "m4a") return "ipod";
  return name;
}

std::string EncoderFor(const TComprParams& params, const TFileItem& job,
                       const TCodecMap& codecMap) {
  static const char* const encoders[] = {"",    "libmp3lame", "libvorbis",
                                         "aac", "wmav2",      "libopencore_amrnb"};
  if (params.FileFormat > 0 && params.FileFormat < std::size(encoders))
    return encoders[params.FileFormat];
  return codecMap.ValueIgnoringCase(job.AudioCodecName);
}

TAudioChoice ChooseAudio(const TComprParams& params, const TFileItem& job,
                         const TCodecMap& codecMap) {
  TAudioChoice audio;
  if (params.AudioBitrate < 1) {
    audio.Encoder = "copy";
  } else {
    audio.Encoder = EncoderFor(params, job, codecMap);
    const int floor = (params.FileFormat == ffOGG || audio.Encoder == "libvorbis") ? 32 : 48;
    audio.BitRate = std::to_string(std::int64_t(std::max(params.AudioBitrate, floor)) * 1000);
    if (params.AudioSampling > 0) audio.Sampling = std::to_string(params.AudioSampling);
    if (params.AudioChannels == chMono)
      audio.Channels = "1";
    else if (params.AudioChannels == chStereo)
      audio.Channels = "2";
  }
  // AMR-NB takes one fixed shape whatever was chosen above.
  if (params.FileFormat == ffAMR || audio.Encoder == "libopencore_amrnb") {
    audio.Channels = "1";
    audio.Encoder = "libopencore_amrnb";
    audio.Sampling = "8000";
    audio.BitRate = "12200";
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

// The Vorbis and WMA encoders take at most 48 kHz, WMA at most two channels,
// and Vorbis only a range of bit rates that depends on rate and channels.
void FitToEncoder(TAudioChoice& audio, const TFileItem& job, const TEncoderAccepts& accepts) {
  if (audio.Encoder != "libvorbis" && audio.Encoder != "wmav2") return;
  if (audio.Sampling.empty() && job.SampleRate > 48000) audio.Sampling = "48000";
  if (audio.Encoder == "wmav2" && audio.Channels.empty() && job.Channels > 2) audio.Channels = "2";
  const int rate = audio.Sampling.empty() ? job.SampleRate : std::atoi(audio.Sampling.c_str());
  const int channels = audio.Channels.empty() ? job.Channels : std::atoi(audio.Channels.c_str());
  if (audio.Encoder != "libvorbis" || rate <= 0 || channels <= 0 || !accepts) return;
  const std::int64_t asked = std::atoll(audio.BitRate.c_str());
  if (asked <= 0 || accepts(audio.Encoder, rate, channels, asked)) return;
  audio.BitRate =
      std::to_string(NearestAcceptedBitRate(audio.Encoder, rate, channels, asked, accepts));
}

void Append(std::string& options, const std::string& item) {
  options += ' ';
  options += item;
}

std::string OutputOptionString(const TComprParams& params, const std::string& container,
                               TAudioChoice audio, const TEncoderExists& exists) {
  std::string options;
  Append(options, "-sn");
  Append(options, std::string("-metadata comment=\"") + ResultComment + "\"");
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
  if (!audio.BitRate.empty()) Append(options, "-b:a " + audio.BitRate);
  if (!audio.Channels.empty()) Append(options, "-ac " + audio.Channels);
  if (!audio.Sampling.empty()) Append(options, "-ar " + audio.Sampling);
  Append(options, "-vn");
  return options;
}

}  // namespace

TConversionRecipe BuildRecipe(const TComprParams& params, const TFileItem& job,
                              const std::string& outputFile, const TCodecMap& codecMap,
                              const TEncoderExists& exists, const TEncoderAccepts& accepts) {
  TConversionRecipe recipe;
  recipe.Input.FileName = job.SourceFile;
  if (params.TrimB > 0) recipe.Input.Options = " -ss " + FormatSeconds(params.TrimB);
  recipe.Output.FileName = outputFile;
  TAudioChoice audio = ChooseAudio(params, job, codecMap);
  FitToEncoder(audio, job, accepts);
  recipe.Output.Options = OutputOptionString(params, ContainerFor(params, job), audio, exists);
  return recipe;
}

}  // namespace qnb
