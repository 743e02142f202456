/*
 * Unit tests of the report formatting, fed with hand-built TFileItem values instead of a run: the
 * ratio rule, the result and probe tables, the one-line summary, the JSON array and the
 * character-width table layout. Job fills every probe field with fixed values, so each test varies
 * only the sizes, the state, the result path and the comment. No subprocess, encoder or media file
 * is involved, so these tests pin the exact text the program later prints.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliJson.h"
#include "cli/CliReport.h"

namespace {

using namespace qnb;
using namespace qnb::cli;

// size and result become SourceSize and ResultSize, and state is one of the js* constants. The
// probe fields are always a 5-second 44100 Hz stereo PCM WAV, which the tables below show as
// 00:00:05, 1411 kbps, 2 and 44100 Hz.
TFileItem Job(const std::string& source, std::int64_t size, std::int64_t result, std::uint8_t state,
              const std::string& resultFile = "", const std::string& comment = "") {
  TFileItem j;
  j.SourceFile = source;
  j.SourceSize = size;
  j.ResultSize = result;
  j.State = state;
  j.ResultFile = resultFile;
  j.Comment = comment;
  j.DurationText = "00:00:05";
  j.DurationMs = 5000;
  j.FormatName = "WAV";
  j.AudioCodecName = "PCM_S16LE";
  j.AudioKbps = 1411;
  j.Channels = 2;
  j.SampleRate = 44100;
  return j;
}

// A ratio exists only for a finished job with both sizes: 500 of 1000 bytes gives 50 and 1500
// gives 150. A zero result size, a zero source size, or a job still compressing gives a negative
// value instead.
TEST(CliReport, RatioNeedsAResultAndASourceSize) {
  EXPECT_DOUBLE_EQ(RatioPercent(Job("/a.wav", 1000, 500, jsDone, "/qnb_a.mp3")), 50);
  EXPECT_DOUBLE_EQ(RatioPercent(Job("/a.wav", 1000, 1500, jsDone, "/qnb_a.mp3")), 150);
  EXPECT_LT(RatioPercent(Job("/a.wav", 1000, 0, jsDone, "/qnb_a.mp3")), 0);
  EXPECT_LT(RatioPercent(Job("/a.wav", 0, 500, jsDone, "/qnb_a.mp3")), 0);
  EXPECT_LT(RatioPercent(Job("/a.wav", 1000, 500, jsCompressing)), 0);  // a forecast only
}

// Columns are padded to the widest cell plus two spaces, and a row stops after its last non-empty
// cell. 882044 bytes is 861 Kb (882044/1024 = 861.4) and 80000 is 78 Kb. The ratio 80000/882044 =
// 9.07 % is shown as 9%, and 1000 bytes shows as 1.0 Kb. A zero result size and its ratio print as
// "?".
TEST(CliReport, ResultTableHasTheFileListColumns) {
  const std::string table = ResultTable({
      Job("/m/a.wav", 882044, 80000, jsDone, "/out/qnb_a.mp3"),
      Job("/m/bé.wav", 1000, 0, jsError, "", "Error while encoding"),
  });
  const std::string expected =
      "File Name  Time      File Size  Result File Size  Compression Ratio  Result Path/Name  "
      "Status  Comment\n"
      "a.wav      00:00:05  861 Kb     78 Kb             9%                 /out/qnb_a.mp3    "
      "Done\n"
      "bé.wav     00:00:05  1.0 Kb     ?                 ?                                    "
      "Error   Error while encoding\n";
  EXPECT_EQ(table, expected);
}

// A job whose kbps, channels and sample rate are zero prints "-" in those three columns. Its 5000
// bytes show as 5 Kb.
TEST(CliReport, ProbeTableShowsWhatWasFound) {
  TFileItem silent = Job("/m/v.mp4", 5000, 0, jsError, "", "No audio data");
  silent.AudioCodecName = "No audio data";
  silent.AudioKbps = silent.Channels = silent.SampleRate = 0;
  const std::string table = ProbeTable({Job("/m/a.wav", 882044, 0, jsOpen), silent});
  EXPECT_NE(table.find("File Name  Format  Time      Audio Codec    Bit Rate   Channels  "
                       "Sampling Rate  File Size  Status  Comment\n"),
            std::string::npos);
  EXPECT_NE(table.find("a.wav      WAV     00:00:05  PCM_S16LE      1411 kbps  2         "
                       "44100 Hz       861 Kb     Open\n"),
            std::string::npos);
  EXPECT_NE(table.find("No audio data  -          -         -              5 Kb       Error   "
                       "No audio data\n"),
            std::string::npos)
      << table;
}

// The counts cover only the Done and Error states. Stopped wins over any counts, and failures with
// no success give the error text instead of "processed: 0 files".
TEST(CliReport, SummaryLine) {
  TEngineSnapshot v;
  v.Jobs = {Job("/a", 1, 1, jsDone, "/r"), Job("/b", 1, 1, jsDone, "/s")};
  EXPECT_EQ(SummaryLine(v), "Batch compressing:  Done.  Successfully processed: 2 files.");
  v.Jobs.push_back(Job("/c", 1, 0, jsError));
  EXPECT_EQ(SummaryLine(v),
            "Batch compressing:  Done.  Successfully processed: 2 files. Failed: 1 files.");
  v.Stopped = true;
  EXPECT_EQ(SummaryLine(v), "Batch processing stopped.");
  // Failures and not one success: the error text, not "processed: 0 files".
  v.Stopped = false;
  v.Jobs = {Job("/c", 1, 0, jsError), Job("/d", 1, 0, jsError)};
  EXPECT_EQ(SummaryLine(v), "Error! See comments in the file list for details.");
}

// Every object has the same 14 keys, listed in sorted order because QJsonObject::keys() sorts
// them. A job with no Tags still gets a "tags" key. The tags object always holds all eight tag
// keys, even when only two are set. The quotes in the artist and in the path must be escaped, or
// fromJson fails. The ratio is 123/1000 = 12.3, and it is null for the failed job.
TEST(CliJson, OneObjectPerJobWithExactlyTheKeys) {
  TFileItem tagged = Job("/m/a.wav", 1000, 123, jsDone, "/out/qnb_a.mp3");
  TSourceTags tags;
  tags.Artist = "Ana \"A\" Lopes";
  tags.Track = "3/12";
  tagged.Tags = std::make_shared<const TSourceTags>(tags);
  const std::string text = JobsJson({
      tagged,
      Job("/m/\"q\".wav", 1000, 0, jsError, "", "No audio data"),
  });
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
  ASSERT_TRUE(doc.isArray());
  const QJsonArray jobs = doc.array();
  ASSERT_EQ(jobs.size(), 2);
  const QStringList keys = {"channels", "codec",       "comment", "duration_ms", "format",
                            "kbps",     "ratio",       "result",  "result_size", "sample_rate",
                            "source",   "source_size", "status",  "tags"};
  const QJsonObject a = jobs[0].toObject();
  EXPECT_EQ(a.keys(), keys);
  EXPECT_EQ(a["source"].toString(), "/m/a.wav");
  EXPECT_EQ(a["format"].toString(), "WAV");
  EXPECT_EQ(a["duration_ms"].toInt(), 5000);
  EXPECT_EQ(a["codec"].toString(), "PCM_S16LE");
  EXPECT_EQ(a["kbps"].toInt(), 1411);
  EXPECT_EQ(a["channels"].toInt(), 2);
  EXPECT_EQ(a["sample_rate"].toInt(), 44100);
  EXPECT_EQ(a["source_size"].toInteger(), 1000);
  EXPECT_EQ(a["result"].toString(), "/out/qnb_a.mp3");
  EXPECT_EQ(a["result_size"].toInteger(), 123);
  EXPECT_DOUBLE_EQ(a["ratio"].toDouble(), 12.3);
  EXPECT_EQ(a["status"].toString(), "Done");
  EXPECT_EQ(a["comment"].toString(), "");
  EXPECT_EQ(a["tags"].toObject()["artist"].toString(), "Ana \"A\" Lopes");
  EXPECT_EQ(a["tags"].toObject()["track"].toString(), "3/12");
  EXPECT_EQ(a["tags"].toObject().keys(), (QStringList{"album", "albumartist", "artist", "disc",
                                                      "genre", "title", "track", "year"}));
  const QJsonObject b = jobs[1].toObject();
  EXPECT_EQ(b.keys(), keys);
  EXPECT_EQ(b["source"].toString(), "/m/\"q\".wav");
  EXPECT_TRUE(b["ratio"].isNull());
  EXPECT_EQ(b["result"].toString(), "");
  EXPECT_EQ(b["status"].toString(), "Error");
  EXPECT_EQ(b["comment"].toString(), "No audio data");
}

// Widths count characters, not bytes, so "é" (two UTF-8 bytes) pads like one letter. Column A is 4
// ("long") + 2 wide, and the "long" row with an empty last cell has no trailing spaces.
TEST(CliReport, TableAlignsByCharacters) {
  EXPECT_EQ(FormatTable({"A", "B"}, {{"é", "x"}, {"long", ""}}), "A     B\né     x\nlong\n");
}

}  // namespace
