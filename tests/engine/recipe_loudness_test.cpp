// Loudness in the recipe: a measured job gets its gain (and a limiter only
// where the gain would pass the ceiling), ReplayGain tags where the
// container has them, nothing when the loudness is left alone; and the
// album's joint loudness, the comment and the profile keys.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/CodecMap.h"
#include "engine/ConversionRecipe.h"
#include "engine/LoudnessPlan.h"
#include "engine/ProfileFile.h"
#include "engine/ResultRecord.h"

using namespace qnb;

namespace {

// The comment item that every output string carries, quoted as the recipe writes it.
const std::string C = std::string("-metadata comment=\"") + ResultComment + "\"";

// Sets only the format, bit rate and loudness mode. The target, ceiling and album mode stay at
// their defaults, and the cases below assume those defaults.
TComprParams Params(std::uint8_t format, std::uint8_t loudness, int kbps = 128) {
  TComprParams p;
  p.FileFormat = format;
  p.AudioBitrate = kbps;
  p.Loudness = loudness;
  return p;
}

// Fills the track and album figures with the same values, so album mode gives the same result
// unless a test changes them. Measured is set so the plan has figures to use.
TFileItem Measured(double lufs, double peakDb) {
  TFileItem job;
  job.SourceFile = "/talks/one.wav";
  job.FormatName = "WAV";
  job.AudioCodecName = "PCM_S16LE";
  job.SampleRate = 44100;
  job.Channels = 2;
  job.Loudness.Measured = true;
  job.Loudness.IntegratedLufs = job.Loudness.AlbumLufs = lufs;
  job.Loudness.PeakDb = job.Loudness.AlbumPeakDb = peakDb;
  return job;
}

TCodecMap DefaultMap() {
  TCodecMap map;
  map.AddLines(DefaultCodecMapLines());
  return map;
}

// Returns only the output option string of a recipe built with the default codec map.
std::string Output(const TComprParams& p, const TFileItem& job) {
  return BuildRecipe(p, job, "/out/one.x", DefaultMap()).Output.Options;
}

std::string Items(std::initializer_list<std::string> items) {
  std::string text;
  for (const auto& item : items) text += " " + item;
  return text;
}

}  // namespace

TEST(RecipeLoudness, OffLeavesTheOptionStringsAsTheyWere) {
  TFileItem plain = Measured(0, 0);
  plain.Loudness = {};
  for (const std::uint8_t format : {ffMP3, ffOGG, ffOpus, ffFLAC, ffM4A}) {
    SCOPED_TRACE(int(format));
    // A job with loud figures and one with no measurement must give identical strings when
    // loudness is off, so the measurement alone adds nothing.
    EXPECT_EQ(Output(Params(format, lmOff), Measured(-30, -10)),
              Output(Params(format, lmOff), plain));
  }
}

TEST(RecipeLoudness, GainAndALimiterOnlyWhereThePeaksWouldPassTheCeiling) {
  // Worked against the default -16 LUFS target: -30 LUFS needs +14 dB. A peak of -20 ends at -6 dB
  // and gets no limiter, while a peak of -11 ends at +3 dB and gets one. -8 LUFS needs -8 dB. -70
  // LUFS counts as silence and gets no filter at all.
  const struct {
    const char* what;
    TFileItem job;
    std::string output;
  } cases[] = {
      {"quiet speech, peaks well below", Measured(-30, -20),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-af volume=14.00dB", "-vn"})},
      {"quiet speech, peaks would pass -1 dBTP", Measured(-30, -11),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000",
              "-af volume=14.00dB,alimiter=limit=0.707946:attack=5:release=50:level=0", "-vn"})},
      {"loud music comes down", Measured(-8, 0.5),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-af volume=-8.00dB", "-vn"})},
      {"silence gets no gain", Measured(-70, -90),
       Items({"-sn", C, "-f mp3", "-c:a libmp3lame", "-b:a 128000", "-vn"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Output(Params(ffMP3, lmTarget), c.job), c.output);
  }
}

TEST(RecipeLoudness, GainMakesUpWhatTheLimiterTakesAndFlacKeepsLessRoom) {
  TFileItem job = Measured(-30, -11);
  // A limiter loss of 0.8 dB is added to the gain, giving 14 + 0.8 = 14.80 dB. FLAC gets a
  // different limiter limit than MP3 for the same job.
  job.Loudness.LimiterLossDb = 0.8;
  EXPECT_NE(Output(Params(ffMP3, lmTarget), job).find("-af volume=14.80dB,alimiter=limit=0.707946"),
            std::string::npos);
  EXPECT_NE(
      Output(Params(ffFLAC, lmTarget), job).find("-af volume=14.80dB,alimiter=limit=0.841395"),
      std::string::npos);
  // Without limiting the measured loss is no reason for more gain.
  job.Loudness.PeakDb = -20;
  // With the peak at -20 the gain stays at 14 dB, because the loss counts only where a limiter is
  // used.
  EXPECT_DOUBLE_EQ(PlanLoudness(Params(ffMP3, lmTarget), job.Loudness).GainDb, 14.0);
}

TEST(RecipeLoudness, CopiedAudioTakesNoGain) {
  // With the original format and bit rate 0 the audio is copied, so no -af appears. With Copied
  // set, the plan gives 0 dB and the comment says why.
  const std::string out = Output(Params(ffOriginal, lmTarget, 0), Measured(-30, -20));
  EXPECT_EQ(out.find("-af"), std::string::npos) << out;
  TJobLoudness copied = Measured(-30, -20).Loudness;
  copied.Copied = true;
  EXPECT_EQ(PlanLoudness(Params(ffOriginal, lmTarget, 0), copied).GainDb, 0.0);
  EXPECT_EQ(LoudnessComment(Params(ffOriginal, lmTarget, 0), copied),
            "-30.0 LUFS; the audio is copied, so its loudness stays");
}

TEST(RecipeLoudness, ReplayGainTagsInTheContainersThatHoldThem) {
  // Worked: -21.3 LUFS gives a track gain of +3.30 dB, and an album at -19.0 gives +1.00 dB, so
  // both are measured against -18 LUFS. The tags follow the comment item in this order, and no
  // filter is added. Only Opus also gets the R128 tag.
  const TFileItem job = Measured(-21.3, -3.0);
  const std::string track = "-metadata REPLAYGAIN_TRACK_GAIN=\"+3.30 dB\"";
  const std::string peak = "-metadata REPLAYGAIN_TRACK_PEAK=\"0.707946\"";
  for (const std::uint8_t format : {ffMP3, ffOGG, ffFLAC, ffOpus}) {
    SCOPED_TRACE(int(format));
    const std::string out = Output(Params(format, lmReplayGain), job);
    EXPECT_NE(out.find(C + " " + track + " " + peak), std::string::npos) << out;
    EXPECT_EQ(out.find("-af"), std::string::npos) << out;
    EXPECT_EQ(out.find("R128_TRACK_GAIN") != std::string::npos, format == ffOpus) << out;
  }
  EXPECT_NE(Output(Params(ffOpus, lmReplayGain), job).find("-metadata R128_TRACK_GAIN=\"-435\""),
            std::string::npos);
  TComprParams album = Params(ffOGG, lmReplayGain);
  album.LoudnessAlbum = true;
  TFileItem inAlbum = job;
  inAlbum.Loudness.AlbumLufs = -19.0;
  EXPECT_NE(Output(album, inAlbum).find("-metadata REPLAYGAIN_ALBUM_GAIN=\"+1.00 dB\""),
            std::string::npos);
}

TEST(RecipeLoudness, AlbumModeTakesTheAlbumsGain) {
  TComprParams p = Params(ffFLAC, lmTarget);
  p.LoudnessAlbum = true;
  TFileItem job = Measured(-20, -12);
  job.Loudness.AlbumLufs = -18;
  job.Loudness.AlbumPeakDb = -6;
  // Album mode uses the album figures and ignores the track's own -20. -18 LUFS needs +2 dB to
  // reach -16, and the album peak of -6 plus 2 gives -4, so nothing is limited.
  const TLoudnessPlan plan = PlanLoudness(p, job.Loudness);
  EXPECT_DOUBLE_EQ(plan.GainDb, 2.0);
  EXPECT_DOUBLE_EQ(plan.AfterLufs, -18.0);
  EXPECT_DOUBLE_EQ(plan.LimitedDb, 0.0);
}

TEST(RecipeLoudness, AlbumLoudnessWeighsTheTracksByLengthAndLeavesSilenceOut) {
  // Each triple is loudness, peak and length. The -80 LUFS track is left out, so the two -20
  // tracks give -20 whatever their lengths, and the peak is the highest of those counted. Two
  // equal-length tracks at -10 and -20 average their energies, 10^-1 and 10^-2, rather than their
  // LUFS figures, giving about -12.6 LUFS.
  const TTrackLoudness album = AlbumLoudness({{-20, -6, 10}, {-20, -3, 30}, {-80, -60, 100}});
  EXPECT_NEAR(album.Lufs, -20.0, 1e-9);
  EXPECT_DOUBLE_EQ(album.PeakDb, -3.0);
  const TTrackLoudness two = AlbumLoudness({{-10, 0, 10}, {-20, 0, 10}});
  EXPECT_NEAR(two.Lufs, 10 * std::log10((0.1 + 0.01) / 2), 1e-9);
}

TEST(RecipeLoudness, CommentSaysWhatWasDone) {
  TComprParams p = Params(ffMP3, lmTarget);
  EXPECT_EQ(LoudnessComment(p, Measured(-21.3, -10.0).Loudness),
            "-21.3 LUFS → -16.0 LUFS, gain +5.3 dB");
  // A peak of -7.9 plus 5.3 dB reaches -2.6 dB, and the comment reports 0.4 dB limited; -10.0
  // reaches -4.7 dB and reports no limiting.
  EXPECT_EQ(LoudnessComment(p, Measured(-21.3, -7.9).Loudness),
            "-21.3 LUFS → -16.0 LUFS, gain +5.3 dB, limited 0.4 dB");
  // -75 is below the silence floor named in the text.
  EXPECT_EQ(LoudnessComment(p, Measured(-75, -80).Loudness), "Silence (below -70 LUFS): no gain");
  EXPECT_EQ(LoudnessComment(Params(ffMP3, lmReplayGain), Measured(-21.3, -5.6).Loudness),
            "-21.3 LUFS, ReplayGain +3.30 dB");
  EXPECT_EQ(LoudnessComment(Params(ffMP3, lmOff), Measured(-21.3, -5.6).Loudness), "");
}

TEST(RecipeLoudness, ProfilesKeepTheChoiceAndOlderOnesLoadAsOff) {
  const TComprParams plain;
  // Default parameters add no Loudness key to the profile and nothing to the fingerprint, so
  // profiles and fingerprints made without loudness stay as they were.
  EXPECT_EQ(ProfileText(plain).find("Loudness"), std::string::npos);
  EXPECT_EQ(RecipeFingerprint(plain).find("loud"), std::string::npos);
  TComprParams p;
  p.Loudness = lmTarget;
  // Extreme target and ceiling values must round trip unchanged.
  p.LoudnessTarget = -140;
  p.TruePeakCeiling = -20;
  p.LoudnessAlbum = true;
  const TProfileRead read = ParseProfileText(ProfileText(p));
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Params, p);
  EXPECT_NE(RecipeFingerprint(p), RecipeFingerprint(plain));
  const TProfileRead old = ParseProfileText(ProfileText(plain));
  ASSERT_TRUE(old.Ok);
  EXPECT_EQ(old.Params.Loudness, lmOff);
  // A mode number outside the known ones makes the profile unreadable.
  EXPECT_FALSE(ParseProfileText("[ Quenbrel ]\r\nLoudness=7\r\n").Ok);
}
