// The option table as option strings meet it: every name known, the
// direction and value rules, each row's value landing where it belongs, and
// one table shared by every task.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "OptTestTask.h"

using namespace qnb;

namespace {

// Every option name an option string may use (preset files and the recipe
// rely on them), grouped as the option list gives them.
const char* const kNames[] = {
    "L h ? help -help version buildconf formats devices codecs decoders encoders bsfs protocols "
    "filters pix_fmts layouts sample_fmts colors hide_banner pre benchmark benchmark_all stdin "
    "timelimit AudioInputHook AudioOutputHook VideoInputHook VideoOutputHook FrameInputHook "
    "FrameOutputHook Join",
    "loglevel v max_alloc cpuflags report f y n stats c codec",
    "map map_channel dframes qscale profile attach fpre",
    "map_metadata metadata apad filter filter_script disposition picture_comment map_chapters",
    "t ss t_microsecond ss_microsecond to to_microsecond fs accurate_seek re itsoffset "
    "itsoffset_microsecond itsscale timestamp target",
    "progress vsync filter_complex lavfi filter_complex_script TimeStart timestart TimeLength "
    "timelength",
    "dump hex copyts start_at_zero xerror debug_ts isync frame_drop_threshold adrift_threshold "
    "dts_delta_threshold dts_error_threshold async copytb shortest copyinkf copypriorss frames tag "
    "q reinit_filter dump_attachment max_error_rate discard thread_queue_size",
    "vframes timecode vf b r s aspect pix_fmt bits_per_raw_sample intra deinterlace psnr qphist vn "
    "dn rc_override passlogfile intra_matrix inter_matrix chroma_intra_matrix force_key_frames "
    "vcodec sameq same_quant vstats pass vstats_file vc tvstd vhook VideoHookBitsPixel top vtag "
    "streamid vbsf vpre force_fps",
    "ab aframes aq af hwaccel hwaccel_device ar ac an acodec atag absf apre vol sample_fmt "
    "channel_layout guess_layout_max",
    "sn scodec stag spre fix_sub_duration canvas_size muxdelay muxpreload override_ffserver "
    "sdp_file bsf dcodec",
};

class OptionTable : public qnbtest::OptFixture {};

TEST_F(OptionTable, KnowsEvery171NamesOnce) {
  std::set<std::string> expected;
  for (const char* group : kNames) {
    std::istringstream names(group);
    std::string name;
    while (names >> name) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(expected.insert(name).second) << "listed twice";
      const TOptionEntry* row = task.FindOption(name);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->Name, name);
    }
  }
  EXPECT_EQ(expected.size(), 171u);
  ASSERT_EQ(task.OptionTable().size(), 171u);
  for (const TOptionEntry& row : task.OptionTable())
    EXPECT_TRUE(expected.count(row.Name)) << row.Name;
}

// Whether an option is accepted for an input file, an output file or both,
// and whether it takes the next token as its value, as a string shows it.
TEST_F(OptionTable, DirectionAndValueAsStringsShowThem) {
  const struct {
    const char* text;
    qnb::TOptionFlags direction;
    bool accepted;
  } cases[] = {
      {"-re", ofInput, true},
      {"-re", ofOutput, false},
      {"-itsoffset 1", ofInput, true},
      {"-itsoffset 1", ofOutput, false},
      {"-fs 1000", ofOutput, true},
      {"-fs 1000", ofInput, false},
      {"-metadata a=b", ofOutput, true},
      {"-metadata a=b", ofInput, false},
      {"-ss 1", ofInput, true},
      {"-ss 1", ofOutput, true},
      {"-f mp3", ofInput, true},
      {"-f mp3", ofOutput, true},
      {"-acodec copy", ofInput, true},
      {"-acodec copy", ofOutput, true},
      {"-ab 64k", ofOutput, true},
      {"-ab 64k", ofInput, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    task.InitFileOptions(o);
    const int ret = Parse(c.text, c.direction);
    EXPECT_EQ(ret >= 0, c.accepted) << task.LastErrorText;
    if (!c.accepted) {
      EXPECT_NE(task.LastErrorText.find("cannot be applied"), std::string::npos);
    }
  }
  // A switch leaves the next token alone; an option with a value takes it.
  task.InitFileOptions(o);
  ASSERT_EQ(Parse("-vn -an -f -sn"), 0) << task.LastErrorText;
  EXPECT_EQ(o.VideoDisable, 1);
  EXPECT_EQ(o.AudioDisable, 1);
  EXPECT_EQ(o.FormatName, "-sn");
  EXPECT_EQ(o.SubtitleDisable, 0);
}

// The rows are shared; a task variable written by one task's string stays
// that task's.
TEST_F(OptionTable, TasksShareTheRowsButNotTheirValues) {
  qnbtest::OptTestTask other;
  EXPECT_EQ(other.OptionTable().data(), task.OptionTable().data());
  ASSERT_EQ(Parse("-vol 512 -y"), 0) << task.LastErrorText;
  EXPECT_EQ(task.AudioVolume, 512);
  EXPECT_EQ(task.FileOverwrite, 1);
  EXPECT_EQ(other.AudioVolume, 256);
  EXPECT_EQ(other.FileOverwrite, 0);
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
      {"-map_metadata:s:a 0", ofOutput,
       [](auto&, auto& o) { return o.MetadataMap.at(0).Specifier == "s:a"; }},
      {"-apad 1", ofOutput, [](auto&, auto& o) { return o.Apad.size() == 1; }},
      {"-filter_script x", ofOutput, [](auto&, auto& o) { return o.FilterScripts.size() == 1; }},
      {"-disposition:a default", ofOutput,
       [](auto&, auto& o) { return o.Disposition.size() == 1; }},
      {"-map_chapters -1", ofOutput, [](auto&, auto& o) { return o.ChaptersInputFile == -1; }},
      {"-picture_comment 0:1", ofOutput, [](auto&, auto& o) { return o.PictureComment == "0:1"; }},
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
         return t.DoHexDump && t.DoPktDump && t.CopyTs && t.StartAtZero && t.ExitOnError &&
                t.DebugTs && t.InputSync;
       }},
      {"-frame_drop_threshold 1.5 -adrift_threshold 0.5 -dts_delta_threshold 3 "
       "-dts_error_threshold 4",
       ofOutput,
       [](auto& t, auto&) {
         return t.FrameDropThreshold == 1.5f && t.AudioDriftThreshold == 0.5f &&
                t.DtsDeltaThreshold == 3.0f && t.DtsErrorThreshold == 4.0f;
       }},
      {"-async 1 -copytb 0", ofOutput,
       [](auto& t, auto&) { return t.AudioSyncMethod == 1 && t.CopyTb == 0; }},
      {"-shortest", ofOutput, [](auto&, auto& o) { return o.Shortest == 1; }},
      {"-copyinkf:v", ofOutput,
       [](auto&, auto& o) { return o.CopyInitialNonkeyframes.at(0).Int() == 1; }},
      {"-copypriorss 0", ofOutput,
       [](auto&, auto& o) { return o.CopyPriorStart.at(0).Int() == 0; }},
      {"-frames:a 5000000000", ofOutput,
       [](auto&, auto& o) { return o.MaxFrames.at(0).Int64() == 5000000000; }},
      {"-tag:a 0x55", ofOutput, [](auto&, auto& o) { return o.CodecTags.at(0).Str() == "0x55"; }},
      {"-q:a 2.5", ofOutput, [](auto&, auto& o) { return o.QscaleList.at(0).Double() == 2.5; }},
      {"-reinit_filter 0", ofInput,
       [](auto&, auto& o) { return o.ReinitFilters.at(0).Int() == 0; }},
      {"-dump_attachment:t a.ttf", ofInput,
       [](auto&, auto& o) { return o.DumpAttachment.at(0).Str() == "a.ttf"; }},
      {"-max_error_rate 0.5", ofOutput, [](auto& t, auto&) { return t.MaxErrorRate == 0.5f; }},
      {"-discard:a all", ofInput, [](auto&, auto& o) { return o.Discard.at(0).Str() == "all"; }},
      {"-thread_queue_size 64", ofInput, [](auto&, auto& o) { return o.ThreadQueueSize == 64; }},
      {"-r 25", ofOutput, [](auto&, auto& o) { return o.FrameRates.at(0).Str() == "25"; }},
      {"-s 640x480", ofOutput,
       [](auto&, auto& o) { return o.FrameSizes.at(0).Str() == "640x480"; }},
      {"-aspect 4:3", ofOutput,
       [](auto&, auto& o) { return o.FrameAspectRatios.at(0).Str() == "4:3"; }},
      {"-pix_fmt yuv420p", ofOutput,
       [](auto&, auto& o) { return o.FramePixFmts.at(0).Str() == "yuv420p"; }},
      {"-bits_per_raw_sample 10", ofOutput,
       [](auto& t, auto&) { return t.FrameBitsPerRawSample == 10; }},
      {"-intra -deinterlace -psnr -qphist", ofOutput,
       [](auto& t, auto&) { return t.IntraOnly && t.DoDeinterlace && t.DoPsnr && t.QpHist; }},
      {"-vn -dn -an -sn", ofOutput,
       [](auto&, auto& o) {
         return o.VideoDisable && o.DataDisable && o.AudioDisable && o.SubtitleDisable;
       }},
      {"-rc_override a -passlogfile b -intra_matrix c -inter_matrix d -chroma_intra_matrix e "
       "-force_key_frames f",
       ofOutput,
       [](auto&, auto& o) {
         return o.RcOverrides.size() == 1 && o.PassLogfiles.size() == 1 &&
                o.IntraMatrices.size() == 1 && o.InterMatrices.size() == 1 &&
                o.ChromaIntraMatrices.size() == 1 && o.ForcedKeyFrames.size() == 1;
       }},
      {"-pass 2", ofOutput, [](auto&, auto& o) { return o.Passes.at(0).Int() == 2; }},
      {"-top 1", ofInput, [](auto&, auto& o) { return o.TopFieldFirst.at(0).Int() == 1; }},
      {"-force_fps", ofOutput, [](auto&, auto& o) { return o.ForceFps.at(0).Int() == 1; }},
      {"-hwaccel none -hwaccel_device d", ofInput,
       [](auto&, auto& o) { return o.Hwaccels.size() == 1 && o.HwaccelDevices.size() == 1; }},
      {"-ar 8000 -ac 1", ofOutput,
       [](auto&, auto& o) {
         return o.AudioSampleRate.at(0).Int() == 8000 && o.AudioChannels.at(0).Int() == 1;
       }},
      {"-vol 512", ofOutput, [](auto& t, auto&) { return t.AudioVolume == 512; }},
      {"-sample_fmt s16", ofOutput,
       [](auto&, auto& o) { return o.SampleFmts.at(0).Str() == "s16"; }},
      {"-guess_layout_max 2", ofInput,
       [](auto&, auto& o) { return o.GuessLayoutMax.at(0).Int() == 2; }},
      {"-fix_sub_duration", ofInput,
       [](auto&, auto& o) { return o.FixSubDuration.at(0).Int() == 1; }},
      {"-canvas_size 720x576", ofInput,
       [](auto&, auto& o) { return o.CanvasSizes.at(0).Str() == "720x576"; }},
      {"-muxdelay 0.5 -muxpreload 0.25", ofOutput,
       [](auto&, auto& o) { return o.MuxMaxDelay == 0.5f && o.MuxPreload == 0.25f; }},
      {"-override_ffserver", ofOutput, [](auto& t, auto&) { return t.OverrideFfserver == 1; }},
      {"-bsf:a aac_adtstoasc", ofOutput,
       [](auto&, auto& o) { return o.BitstreamFilters.at(0).Str() == "aac_adtstoasc"; }},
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
