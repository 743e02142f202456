// The "target" option: complete settings for disc formats (vcd, svcd, dvd,
// dv, dv50) in the PAL, NTSC or film norm.
#include "media/loader/FFApi.h"
#include "media/options/FFmpegOpt.h"
#include "media/options/FFmpegOptInternal.h"

namespace qnb {

using namespace optdetail;

namespace {

struct TPresetValue {
  const char* Name;
  const char* Value;
};

}  // namespace

int TCustomFFmpegOpt::OptTarget(TFileOptions* o, const std::string&, const std::string& arg) {
  if (!o) return AVERROR(EINVAL);
  TTargetNorm norm = tnUnknown;
  std::string name = arg;
  static const std::pair<const char*, TTargetNorm> prefixes[] = {
      {"pal-", tnPAL}, {"ntsc-", tnNTSC}, {"film-", tnFILM}};
  for (const auto& [prefix, n] : prefixes)
    if (StartsWith(name, prefix)) {
      norm = n;
      name.erase(0, std::string(prefix).size());
      break;
    }
  if (norm == tnUnknown) {
    norm = GuessInputNorm();
    if (norm == tnUnknown)
      RaiseFatal(
          "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\r\n"
          "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\r\n"
          "or set a framerate with \"-r xxx\".");
    Log(this, llInfo, Format("Assuming %s for target.", norm == tnPAL ? "PAL" : "NTSC"));
  }
  return ApplyTargetPreset(o, name, norm);
}

int TCustomFFmpegOpt::ApplyTargetPreset(TFileOptions* o, const std::string& name, TTargetNorm norm) {
  const bool pal = norm == tnPAL;
  const char* rate = pal ? "25" : norm == tnNTSC ? "30000/1001" : "24000/1001";
  const char* gop = pal ? "15" : "18";
  std::vector<TPresetValue> table;  // rows of the option table
  std::vector<TPresetValue> library;  // library options
  if (name == "vcd") {
    table = {{"codec:v", "mpeg1video"}, {"codec:a", "mp2"}, {"f", "vcd"},
             {"s", pal ? "352x288" : "352x240"}, {"r", rate}, {"ar", "44100"}, {"ac", "2"}};
    library = {{"g", gop}, {"b:v", "1150000"}, {"maxrate", "1150000"}, {"minrate", "1150000"},
               {"bufsize", "327680"}, {"b:a", "224000"}, {"packetsize", "2324"}, {"muxrate", "1411200"}};
    o->MuxPreload = 0.44f;
  } else if (name == "svcd") {
    table = {{"codec:v", "mpeg2video"}, {"codec:a", "mp2"}, {"f", "svcd"},
             {"s", pal ? "480x576" : "480x480"}, {"r", rate}, {"pix_fmt", "yuv420p"}, {"ar", "44100"}};
    library = {{"g", gop}, {"b:v", "2040000"}, {"maxrate", "2516000"}, {"minrate", "0"},
               {"bufsize", "1835008"}, {"scan_offset", "1"}, {"b:a", "224000"}, {"packetsize", "2324"}};
  } else if (name == "dvd") {
    table = {{"codec:v", "mpeg2video"}, {"codec:a", "ac3"}, {"f", "dvd"},
             {"s", pal ? "720x576" : "720x480"}, {"r", rate}, {"pix_fmt", "yuv420p"}, {"ar", "48000"}};
    library = {{"g", gop}, {"b:v", "6000000"}, {"maxrate", "9000000"}, {"minrate", "0"},
               {"bufsize", "1835008"}, {"packetsize", "2048"}, {"muxrate", "10080000"}, {"b:a", "448000"}};
  } else if (name == "dv" || name == "dv50") {
    const char* pixFmt = name == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p";
    table = {{"f", "dv"}, {"s", pal ? "720x576" : "720x480"}, {"pix_fmt", pixFmt},
             {"r", rate}, {"ar", "48000"}, {"ac", "2"}};
  } else {
    PendingDetail() = Format("Unknown target: %s", name.c_str());
    Log(this, llError, PendingDetail());
    return AVERROR(EINVAL);
  }
  for (const TPresetValue& v : table) {
    const int ret = ParseNamedOption(o, v.Name, v.Value);
    if (ret < 0) return ret;
  }
  for (const TPresetValue& v : library) {
    const int ret = RouteIntoFileGroup(*o, v.Name, v.Value);
    if (ret < 0) return ret;
  }
  return 0;
}

}  // namespace qnb
