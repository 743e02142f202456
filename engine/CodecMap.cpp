#include "engine/CodecMap.h"

#include "common/AsciiText.h"

namespace qnb {

void TCodecMap::AddLine(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return;
  entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
}

void TCodecMap::AddLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) AddLine(line);
}

std::string TCodecMap::Value(const std::string& name) const {
  for (const auto& [key, value] : entries_)
    if (key == name) return value;
  return {};
}

std::string TCodecMap::ValueIgnoringCase(const std::string& name) const {
  for (const auto& [key, value] : entries_)
    if (SameAsciiIgnoringCase(key, name)) return value;
  return {};
}

namespace {

std::vector<std::string> BuildDefaultLines() {
  // Decoders whose own encoder keeps the format.
  static const char* const same[] = {
      "mpeg4",        "asv1",          "asv2",      "bmp",       "dnxhd",        "dvvideo",
      "ffv1",         "ffvhuff",       "flashsv",   "flv",       "gif",          "h261",
      "h263",         "h263i",         "h263p",     "huffyuv",   "jpegls",       "libtheora",
      "libvpx",       "libx264",       "libxvid",   "ljpeg",     "mjpeg",        "mpeg1video",
      "mpeg2video",   "msmpeg4",       "msmpeg4v1", "msmpeg4v2", "pam",          "pbm",
      "pcx",          "pgm",           "pgmyuv",    "png",       "ppm",          "qtrle",
      "rawvideo",     "roqvideo",      "rv10",      "rv20",      "sgi",          "snow",
      "svq1",         "targa",         "tiff",      "v210",      "wmv1",         "wmv2",
      "zlib",         "zmbv",          "ac3",       "libfaad",   "libmp3lame",   "adpcm_adx",
      "adpcm_ima_qt", "adpcm_ima_wav", "adpcm_ms",  "adpcm_swf", "adpcm_yamaha", "alac",
      "flac",         "g722",          "g726",      "libgsm",    "libgsm_ms",    "mp2",
      "nellymoser",   "pcm_alaw",      "pcm_f32be", "pcm_f32le", "pcm_f64be",    "pcm_f64le",
      "pcm_mulaw",    "pcm_s16be",     "pcm_s16le", "pcm_s24be", "pcm_s24daud",  "pcm_s24le",
      "pcm_s32be",    "pcm_s32le",     "pcm_s8",    "pcm_u16be", "pcm_u16le",    "pcm_u24be",
      "pcm_u24le",    "pcm_u32be",     "pcm_u32le", "pcm_u8",    "pcm_zork",     "real_144",
      "roq_dpcm",     "sonic",         "sonicls",   "wmav1",     "wmav2"};
  // Decoders that map to another encoder.
  static const std::pair<const char*, const char*> other[] = {
      {"h264", "libx264"},
      {"aac", "libfaac"},
      {"aac_latm", "libfaad"},
      {"mp3", "libmp3lame"},
      {"mp3adu", "libmp3lame"},
      {"mp3adufloat", "libmp3lame"},
      {"mp3float", "libmp3lame"},
      {"mp3on4", "libmp3lame"},
      {"mp3on4float", "libmp3lame"},
      {"vorbis", "libvorbis"},
      {"libvorbis", "libvorbis"},
      {"opus", "libopus"},
      {"libopus", "libopus"},
      {"amrnb", "libopencore_amrnb"},
      {"amrwb", "libopencore_amrnb"},
      {"adpcm_4xm", "pcm_alaw"},
      {"adpcm_ct", "pcm_alaw"},
      {"adpcm_ea", "pcm_alaw"},
      {"adpcm_ea_maxis_xa", "pcm_alaw"},
      {"adpcm_ea_r1", "pcm_alaw"},
      {"adpcm_ea_r2", "pcm_alaw"},
      {"adpcm_ea_r3", "pcm_alaw"},
      {"adpcm_ea_xas", "pcm_alaw"},
      {"adpcm_ima_amv", "pcm_alaw"},
      {"adpcm_ima_dk3", "pcm_alaw"},
      {"adpcm_ima_dk4", "pcm_alaw"},
      {"adpcm_ima_ea_eacs", "pcm_alaw"},
      {"adpcm_ima_ea_sead", "pcm_alaw"},
      {"adpcm_ima_iss", "pcm_alaw"},
      {"adpcm_ima_smjpeg", "pcm_alaw"},
      {"adpcm_ima_ws", "pcm_alaw"},
      {"adpcm_sbpro_2", "pcm_alaw"},
      {"adpcm_sbpro_3", "pcm_alaw"},
      {"adpcm_sbpro_4", "pcm_alaw"},
      {"adpcm_thp", "pcm_alaw"},
      {"adpcm_xa", "pcm_alaw"},
  };
  std::vector<std::string> lines;
  for (const char* name : same) lines.push_back(std::string(name) + "=" + name);
  for (const auto& [name, value] : other) lines.push_back(std::string(name) + "=" + value);
  return lines;
}

}  // namespace

const std::vector<std::string>& DefaultCodecMapLines() {
  static const std::vector<std::string> lines = BuildDefaultLines();
  return lines;
}

}  // namespace qnb
