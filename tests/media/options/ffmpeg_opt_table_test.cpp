// Every option name: found, with its flags and the kind of place its value
// goes, and reachable from an option string.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "OptTestTask.h"

using namespace qnb;

namespace {

enum Kind { kField, kVariable, kHandler };

struct RowGroup {
  const char* names;  // blank separated
  TOptionFlags flags;
  Kind kind;
};

// Names grouped by identical flags, as the option list gives them.
const RowGroup kGroups[] = {
    {"L h ? help -help version buildconf formats devices codecs decoders encoders bsfs protocols filters "
     "pix_fmts layouts sample_fmts colors hide_banner pre benchmark benchmark_all stdin timelimit "
     "AudioInputHook AudioOutputHook VideoInputHook VideoOutputHook FrameInputHook FrameOutputHook Join",
     0x800, kHandler},
    {"loglevel v max_alloc cpuflags", 0x1, kHandler},
    {"report", 0x0, kHandler},
    {"f", 0xC4009, kField},
    {"y n stats", 0x2, kVariable},
    {"c codec", 0xC8009, kField},
    {"map map_channel dframes qscale profile attach fpre", 0x82005, kHandler},
    {"map_metadata metadata apad filter filter_script disposition", 0x88009, kField},
    {"map_chapters", 0x84085, kField},
    {"t ss", 0xD4001, kField},
    {"t_microsecond ss_microsecond", 0xC4401, kField},
    {"to", 0x94001, kField},
    {"to_microsecond fs", 0x84401, kField},
    {"accurate_seek re", 0x44006, kField},
    {"itsoffset", 0x54005, kField},
    {"itsoffset_microsecond", 0x44405, kField},
    {"itsscale", 0x68005, kField},
    {"timestamp target", 0x82001, kHandler},
    {"progress vsync filter_complex lavfi filter_complex_script", 0x5, kHandler},
    {"TimeStart timestart TimeLength timelength", 0xC2005, kHandler},
    {"dump hex copyts start_at_zero xerror debug_ts isync", 0x6, kVariable},
    {"frame_drop_threshold adrift_threshold dts_delta_threshold dts_error_threshold", 0x105, kVariable},
    {"async copytb", 0x85, kVariable},
    {"shortest", 0x84006, kField},
    {"copyinkf", 0x88006, kField},
    {"copypriorss", 0x88085, kField},
    {"frames", 0x88401, kField},
    {"tag", 0xC800D, kField},
    {"q", 0xA8005, kField},
    {"reinit_filter", 0x48081, kField},
    {"dump_attachment", 0x4800D, kField},
    {"max_error_rate", 0x101, kVariable},
    {"discard", 0x48009, kField},
    {"thread_queue_size", 0x44085, kField},
    {"vframes timecode vf b", 0x82011, kHandler},
    {"r", 0xC8019, kField},
    {"s", 0xC8219, kField},
    {"aspect", 0x88019, kField},
    {"pix_fmt", 0xC801D, kField},
    {"bits_per_raw_sample", 0x91, kVariable},
    {"intra deinterlace psnr qphist", 0x16, kVariable},
    {"vn dn", 0xC4012, kField},
    {"rc_override passlogfile intra_matrix inter_matrix chroma_intra_matrix force_key_frames", 0x8801D, kField},
    {"vcodec", 0xC2011, kHandler},
    {"sameq same_quant vstats", 0x14, kHandler},
    {"pass", 0x88091, kField},
    {"vstats_file vc tvstd vhook VideoHookBitsPixel", 0x15, kHandler},
    {"top", 0xC8095, kField},
    {"vtag streamid vbsf vpre", 0x82015, kHandler},
    {"force_fps", 0x88016, kField},
    {"ab aframes aq af", 0x82021, kHandler},
    {"hwaccel hwaccel_device", 0x4801D, kField},
    {"ar ac", 0xC80A1, kField},
    {"an", 0xC4022, kField},
    {"acodec", 0xC2021, kHandler},
    {"atag absf apre", 0x82025, kHandler},
    {"vol", 0xA1, kVariable},
    {"sample_fmt", 0xC802D, kField},
    {"channel_layout", 0xC2025, kHandler},
    {"guess_layout_max", 0x480A5, kField},
    {"sn", 0xC4202, kField},
    {"scodec", 0xC2201, kHandler},
    {"stag spre", 0x82205, kHandler},
    {"fix_sub_duration", 0x48206, kField},
    {"canvas_size", 0x48209, kField},
    {"muxdelay muxpreload", 0x84105, kField},
    {"override_ffserver", 0x80006, kVariable},
    {"sdp_file", 0x80005, kHandler},
    {"bsf", 0x8800D, kField},
    {"dcodec", 0xC3005, kHandler},
};

Kind KindOf(const TOptionTarget& t) {
  if (std::holds_alternative<TOptionHandler>(t)) return kHandler;
  if (std::holds_alternative<int*>(t) || std::holds_alternative<float*>(t) ||
      std::holds_alternative<std::string*>(t))
    return kVariable;
  return kField;
}

// Whether the target's type can hold the row's kind of value.
bool TargetFitsKind(const TOptionEntry& e) {
  const TOptionFlags f = e.Flags;
  const TOptionTarget& t = e.Target;
  if (f & ofSpec) return std::holds_alternative<TSpecifiedValues TFileOptions::*>(t);
  if (f & ofString) return std::holds_alternative<std::string TFileOptions::*>(t);
  if (f & (ofBool | ofInt))
    return std::holds_alternative<int TFileOptions::*>(t) || std::holds_alternative<int*>(t);
  if (f & (ofInt64 | ofTime)) return std::holds_alternative<std::int64_t TFileOptions::*>(t);
  if (f & ofFloat) return std::holds_alternative<float TFileOptions::*>(t) || std::holds_alternative<float*>(t);
  return std::holds_alternative<TOptionHandler>(t);
}

class OptionTable : public qnbtest::OptFixture {};

TEST_F(OptionTable, HasEvery170NamesOnceWithTheirFlagsAndTargets) {
  std::set<std::string> expected;
  for (const RowGroup& g : kGroups) {
    std::istringstream names(g.names);
    std::string name;
    while (names >> name) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(expected.insert(name).second) << "listed twice";
      const TOptionEntry* row = task.FindOption(name);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->Name, name);
      EXPECT_EQ(row->Flags, g.flags);
      EXPECT_EQ(KindOf(row->Target), g.kind);
      EXPECT_TRUE(TargetFitsKind(*row));
      EXPECT_NE(row->Help, nullptr);
    }
  }
  EXPECT_EQ(expected.size(), 170u);
  ASSERT_EQ(task.OptionTable().size(), 170u);
  for (const TOptionEntry& row : task.OptionTable()) EXPECT_TRUE(expected.count(row.Name)) << row.Name;
}

TEST_F(OptionTable, SecondBuildChangesNothing) {
  const TOptionEntry* first = &task.OptionTable().front();
  task.BuildOptionTable();
  EXPECT_EQ(task.OptionTable().size(), 170u);
  EXPECT_EQ(&task.OptionTable().front(), first);
}

TEST_F(OptionTable, NamesAreCaseSensitiveAndCutAtTheSpecifier) {
  EXPECT_EQ(task.FindOption("C"), nullptr);
  EXPECT_STREQ(task.FindOption("c:a:0")->Name, "c");
  EXPECT_STREQ(task.FindOption("TimeStart")->Name, "TimeStart");
  EXPECT_STREQ(task.FindOption("timestart")->Name, "timestart");
  EXPECT_EQ(task.FindOption("codecs:x")->Name, std::string("codecs"));
}

// Each field and variable row, written in a string, changes its target.
struct Reach {
  const char* text;
  qnb::TOptionFlags direction;
  std::function<bool(const qnbtest::OptTestTask&, const TFileOptions&)> landed;
};

TEST_F(OptionTable, FieldAndVariableRowsLandWhereTheyBelong) {
  const Reach cases[] = {
      {"-f mp3", ofOutput, [](auto&, auto& o) { return o.FormatName == "mp3"; }},
      {"-y", ofOutput, [](auto& t, auto&) { return t.FileOverwrite == 1; }},
      {"-n", ofOutput, [](auto& t, auto&) { return t.NoFileOverwrite == 1; }},
      {"-nostats", ofOutput, [](auto& t, auto&) { return t.PrintStats == 0; }},
      {"-codec:v h264", ofInput, [](auto&, auto& o) { return o.CodecNames.at(0).Str() == "h264"; }},
      {"-map_metadata:s:a 0", ofOutput, [](auto&, auto& o) { return o.MetadataMap.at(0).Specifier == "s:a"; }},
      {"-apad 1", ofOutput, [](auto&, auto& o) { return o.Apad.size() == 1; }},
      {"-filter_script x", ofOutput, [](auto&, auto& o) { return o.FilterScripts.size() == 1; }},
      {"-disposition:a default", ofOutput, [](auto&, auto& o) { return o.Disposition.size() == 1; }},
      {"-map_chapters -1", ofOutput, [](auto&, auto& o) { return o.ChaptersInputFile == -1; }},
      {"-ss 00:01:30.250", ofInput, [](auto&, auto& o) { return o.StartTime == 90250000; }},
      {"-t 12.5", ofOutput, [](auto&, auto& o) { return o.RecordingTime == 12500000; }},
      {"-t_microsecond 7", ofOutput, [](auto&, auto& o) { return o.RecordingTime == 7; }},
      {"-ss_microsecond 9", ofInput, [](auto&, auto& o) { return o.StartTime == 9; }},
      {"-to 90", ofOutput, [](auto&, auto& o) { return o.StopTime == 90000000; }},
      {"-to_microsecond 5", ofOutput, [](auto&, auto& o) { return o.StopTime == 5; }},
      {"-fs 1000", ofOutput, [](auto&, auto& o) { return o.LimitFilesize == 1000; }},
      {"-noaccurate_seek", ofInput, [](auto&, auto& o) { return o.AccurateSeek == 0; }},
      {"-re", ofInput, [](auto&, auto& o) { return o.RateEmu == 1; }},
      {"-itsoffset 2", ofInput, [](auto&, auto& o) { return o.InputTsOffset == 2000000; }},
      {"-itsoffset_microsecond 3", ofInput, [](auto&, auto& o) { return o.InputTsOffset == 3; }},
      {"-itsscale:0 1.5", ofInput, [](auto&, auto& o) { return o.TsScale.at(0).Double() == 1.5; }},
      {"-hex -dump -copyts -start_at_zero -xerror -debug_ts -isync", ofOutput,
       [](auto& t, auto&) {
         return t.DoHexDump && t.DoPktDump && t.CopyTs && t.StartAtZero && t.ExitOnError && t.DebugTs &&
                t.InputSync;
       }},
      {"-frame_drop_threshold 1.5 -adrift_threshold 0.5 -dts_delta_threshold 3 -dts_error_threshold 4", ofOutput,
       [](auto& t, auto&) {
         return t.FrameDropThreshold == 1.5f && t.AudioDriftThreshold == 0.5f && t.DtsDeltaThreshold == 3.0f &&
                t.DtsErrorThreshold == 4.0f;
       }},
      {"-async 1 -copytb 0", ofOutput, [](auto& t, auto&) { return t.AudioSyncMethod == 1 && t.CopyTb == 0; }},
      {"-shortest", ofOutput, [](auto&, auto& o) { return o.Shortest == 1; }},
      {"-copyinkf:v", ofOutput, [](auto&, auto& o) { return o.CopyInitialNonkeyframes.at(0).Int() == 1; }},
      {"-copypriorss 0", ofOutput, [](auto&, auto& o) { return o.CopyPriorStart.at(0).Int() == 0; }},
      {"-frames:a 5000000000", ofOutput, [](auto&, auto& o) { return o.MaxFrames.at(0).Int64() == 5000000000; }},
      {"-tag:a 0x55", ofOutput, [](auto&, auto& o) { return o.CodecTags.at(0).Str() == "0x55"; }},
      {"-q:a 2.5", ofOutput, [](auto&, auto& o) { return o.QscaleList.at(0).Double() == 2.5; }},
      {"-reinit_filter 0", ofInput, [](auto&, auto& o) { return o.ReinitFilters.at(0).Int() == 0; }},
      {"-dump_attachment:t a.ttf", ofInput, [](auto&, auto& o) { return o.DumpAttachment.at(0).Str() == "a.ttf"; }},
      {"-max_error_rate 0.5", ofOutput, [](auto& t, auto&) { return t.MaxErrorRate == 0.5f; }},
      {"-discard:a all", ofInput, [](auto&, auto& o) { return o.Discard.at(0).Str() == "all"; }},
      {"-thread_queue_size 64", ofInput, [](auto&, auto& o) { return o.ThreadQueueSize == 64; }},
      {"-r 25", ofOutput, [](auto&, auto& o) { return o.FrameRates.at(0).Str() == "25"; }},
      {"-s 640x480", ofOutput, [](auto&, auto& o) { return o.FrameSizes.at(0).Str() == "640x480"; }},
      {"-aspect 4:3", ofOutput, [](auto&, auto& o) { return o.FrameAspectRatios.at(0).Str() == "4:3"; }},
      {"-pix_fmt yuv420p", ofOutput, [](auto&, auto& o) { return o.FramePixFmts.at(0).Str() == "yuv420p"; }},
      {"-bits_per_raw_sample 10", ofOutput, [](auto& t, auto&) { return t.FrameBitsPerRawSample == 10; }},
      {"-intra -deinterlace -psnr -qphist", ofOutput,
       [](auto& t, auto&) { return t.IntraOnly && t.DoDeinterlace && t.DoPsnr && t.QpHist; }},
      {"-vn -dn -an -sn", ofOutput,
       [](auto&, auto& o) { return o.VideoDisable && o.DataDisable && o.AudioDisable && o.SubtitleDisable; }},
      {"-rc_override a -passlogfile b -intra_matrix c -inter_matrix d -chroma_intra_matrix e "
       "-force_key_frames f", ofOutput,
       [](auto&, auto& o) {
         return o.RcOverrides.size() == 1 && o.PassLogfiles.size() == 1 && o.IntraMatrices.size() == 1 &&
                o.InterMatrices.size() == 1 && o.ChromaIntraMatrices.size() == 1 && o.ForcedKeyFrames.size() == 1;
       }},
      {"-pass 2", ofOutput, [](auto&, auto& o) { return o.Passes.at(0).Int() == 2; }},
      {"-top 1", ofInput, [](auto&, auto& o) { return o.TopFieldFirst.at(0).Int() == 1; }},
      {"-force_fps", ofOutput, [](auto&, auto& o) { return o.ForceFps.at(0).Int() == 1; }},
      {"-hwaccel none -hwaccel_device d", ofInput,
       [](auto&, auto& o) { return o.Hwaccels.size() == 1 && o.HwaccelDevices.size() == 1; }},
      {"-ar 8000 -ac 1", ofOutput,
       [](auto&, auto& o) { return o.AudioSampleRate.at(0).Int() == 8000 && o.AudioChannels.at(0).Int() == 1; }},
      {"-vol 512", ofOutput, [](auto& t, auto&) { return t.AudioVolume == 512; }},
      {"-sample_fmt s16", ofOutput, [](auto&, auto& o) { return o.SampleFmts.at(0).Str() == "s16"; }},
      {"-guess_layout_max 2", ofInput, [](auto&, auto& o) { return o.GuessLayoutMax.at(0).Int() == 2; }},
      {"-fix_sub_duration", ofInput, [](auto&, auto& o) { return o.FixSubDuration.at(0).Int() == 1; }},
      {"-canvas_size 720x576", ofInput, [](auto&, auto& o) { return o.CanvasSizes.at(0).Str() == "720x576"; }},
      {"-muxdelay 0.5 -muxpreload 0.25", ofOutput,
       [](auto&, auto& o) { return o.MuxMaxDelay == 0.5f && o.MuxPreload == 0.25f; }},
      {"-override_ffserver", ofOutput, [](auto& t, auto&) { return t.OverrideFfserver == 1; }},
      {"-bsf:a aac_adtstoasc", ofOutput, [](auto&, auto& o) { return o.BitstreamFilters.at(0).Str() == "aac_adtstoasc"; }},
  };
  for (const Reach& c : cases) {
    SCOPED_TRACE(c.text);
    task.InitFileOptions(o);
    ASSERT_EQ(Parse(c.text, c.direction), 0) << task.LastErrorText;
    EXPECT_TRUE(c.landed(task, o));
  }
}

TEST_F(OptionTable, NewTaskHasTheDefaults) {
  EXPECT_EQ(o.StartTime, AV_NOPTS_VALUE);
  EXPECT_EQ(o.AccurateSeek, 1);
  EXPECT_EQ(o.ChaptersInputFile, 2147483647);
  EXPECT_EQ(o.RecordingTime, INT64_MAX);
  EXPECT_EQ(o.StopTime, INT64_MAX);
  EXPECT_EQ(o.LimitFilesize, INT64_MAX);
  EXPECT_FLOAT_EQ(o.MuxMaxDelay, 0.7f);
  EXPECT_EQ(o.Group, &task.FFOptions().FileGroup);
  EXPECT_FLOAT_EQ(task.AudioDriftThreshold, 0.1f);
  EXPECT_FLOAT_EQ(task.DtsErrorThreshold, 108000.0f);
  EXPECT_EQ(task.AudioVolume, 256);
  EXPECT_EQ(task.VideoSyncMethod, -1);
  EXPECT_EQ(task.CopyTb, -1);
  EXPECT_EQ(task.PrintStats, -1);
  EXPECT_FLOAT_EQ(task.MaxErrorRate, 0.6666667f);
  EXPECT_NE(task.FFOptions().SwsOpts, nullptr);
}

}  // namespace
