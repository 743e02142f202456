// File names on their way out: escaped for the terminal as `ls -b` shows
// them, and kept byte for byte in the JSON document.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "cli/CliJson.h"
#include "cli/CliReport.h"
#include "cli/CliText.h"

namespace {

using namespace qnb;
using namespace qnb::cli;

// Valid multi-byte UTF-8 passes through. Control bytes become C escapes or three-digit octal (0x1b
// is 27, octal 033; 0x7f is 127, octal 177). A backslash is doubled so it cannot read as an
// escape. Every byte outside valid UTF-8 is written in octal on its own.
TEST(CliText, TerminalSafeEscapesWhatATerminalWouldObey) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain name.wav", "plain name.wav"},
      {"caf\xc3\xa9 \xe2\x99\xaa.mp3", "caf\xc3\xa9 \xe2\x99\xaa.mp3"},  // UTF-8 stays
      {"a\x1b[2Jb.wav", "a\\033[2Jb.wav"},                               // clears the screen
      {"fake\rreal.wav", "fake\\rreal.wav"},                             // returns to the start
      {"two\nlines\t.wav", "two\\nlines\\t.wav"},
      {"bell\a\b\f\v\x7f", "bell\\a\\b\\f\\v\\177"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xe9.wav", "caf\\351.wav"},  // no UTF-8
      {"c1\xc2\x9b"
       "31m",
       "c1\\302\\23331m"},                         // a C1 control sequence introducer
      {"cut\xe2\x99", "cut\\342\\231"},            // a sequence cut short
      {"over\xc0\xaflong", "over\\300\\257long"},  // an overlong "/"
      {"sur\xed\xa0\x80", "sur\\355\\240\\200"},   // an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.out;
}

TEST(CliText, JsonStringKeepsTheBytes) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("\x1b\n\r\t\x01"), "\"\\u001b\\n\\r\\t\\u0001\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(JsonString("caf\xe9.wav"), "\"caf\\udce9.wav\"");
  EXPECT_EQ(JsonString("\xff\xfe"), "\"\\udcff\\udcfe\"");
}

// The probe fields are fixed to the values used in cli_run_test; only what varies between jobs is
// a parameter.
TFileItem Job(const std::string& source, std::int64_t sourceSize, std::int64_t resultSize,
              std::uint8_t state, const std::string& result = {}, const std::string& comment = {}) {
  TFileItem job;
  job.SourceFile = source;
  job.SourceSize = sourceSize;
  job.ResultSize = resultSize;
  job.State = state;
  job.ResultFile = result;
  job.Comment = comment;
  job.FormatName = "WAV";
  job.DurationMs = 5000;
  job.AudioCodecName = "PCM_S16LE";
  job.AudioKbps = 1411;
  job.Channels = 2;
  job.SampleRate = 44100;
  return job;
}

// The document written by Qt's JSON classes, as the program wrote it before.
std::string QtDocument(const std::vector<TFileItem>& jobs) {
  QJsonArray array;
  for (const TFileItem& job : jobs) {
    // A negative ratio means there is none, and the key holds null.
    const double ratio = RatioPercent(job);
    QJsonObject o;
    o["source"] = QString::fromStdString(job.SourceFile);
    o["format"] = QString::fromStdString(job.FormatName);
    o["duration_ms"] = job.DurationMs;
    o["codec"] = QString::fromStdString(job.AudioCodecName);
    o["kbps"] = job.AudioKbps;
    o["channels"] = job.Channels;
    o["sample_rate"] = job.SampleRate;
    o["source_size"] = qint64(job.SourceSize);
    o["result"] = QString::fromStdString(job.ResultFile);
    o["result_size"] = qint64(job.ResultSize);
    o["ratio"] =
        ratio >= 0 ? QJsonValue(std::round(ratio * 100) / 100) : QJsonValue(QJsonValue::Null);
    o["status"] = JobStateWord(job.State);
    o["comment"] = QString::fromStdString(job.Comment);
    // Every object carries all eight tag keys, even when the tags are empty.
    QJsonObject tags;
    const TSourceTags& t = TagsOf(job);
    const std::pair<const char*, const std::string*> fields[] = {
        {"artist", &t.Artist}, {"albumartist", &t.AlbumArtist},
        {"album", &t.Album},   {"title", &t.Title},
        {"track", &t.Track},   {"disc", &t.Disc},
        {"year", &t.Year},     {"genre", &t.Genre}};
    for (const auto& [key, value] : fields) tags[key] = QString::fromStdString(*value);
    o["tags"] = tags;
    array.append(o);
  }
  return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

// For names that are valid UTF-8 the document is exactly what Qt writes.
TEST(CliJson, LaidOutAsQtWritesIt) {
  // The second job puts quote, backslash, ESC and DEL in the name and a tab in the comment. The
  // size pairs give ratios far above and below 100, so number formatting must match Qt's at both
  // extremes.
  std::vector<TFileItem> jobs = {
      Job("/m/a.wav", 1000, 123, jsDone, "/out/qnb_a.mp3"),
      Job("/m/\"q\"\\\x1b\x7f caf\xc3\xa9.wav", 1000, 0, jsError, "", "No audio\tdata"),
      Job("/m/b.wav", 100, 58, jsDone, "/out/b.mp3"),
      Job("/m/c.wav", 100, 100, jsDone, "/out/c.mp3"),
      Job("/m/d.wav", 905, 3408, jsDone, "/out/d.mp3"),
      Job("/m/e.wav", 1, 123456, jsDone, "/out/e.mp3"),
      Job("/m/f.wav", 100000, 1, jsDone, "/out/f.mp3"),
  };
  TSourceTags tags;
  tags.Artist = "Ana \"A\" L\xc3\xb3pez";
  tags.Track = "3/12";
  jobs[0].Tags = std::make_shared<const TSourceTags>(tags);
  EXPECT_EQ(JobsJson(jobs), QtDocument(jobs));
  // An empty list must also match Qt's empty array.
  EXPECT_EQ(JobsJson({}), QtDocument({}));
}

TEST(CliJson, NamesThatAreNoUtf8KeepTheirBytes) {
  const std::string text = JobsJson({Job("/m/caf\xe9.wav", 1, 1, jsDone, "/m/qnb_caf\xe9.mp3")});
  EXPECT_NE(text.find("\"source\": \"/m/caf\\udce9.wav\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"result\": \"/m/qnb_caf\\udce9.mp3\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\xef\xbf\xbd"), std::string::npos);  // no replacement character
}

}  // namespace
