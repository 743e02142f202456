#include "cli/CliJson.h"

#include <QByteArray>
#include <QLocale>
#include <cmath>
#include <utility>

#include "cli/CliReport.h"
#include "cli/CliText.h"

namespace qnb::cli {

namespace {

// Laid out as Qt's indented JSON documents are, but written here: file names
// keep the bytes the file system gave them (CliText's JsonString), which a
// QString could not hold.
std::string Number(double value) {
  return QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

// The source's tags as the probe read them; "" where the source has none.
std::string TagsObject(const TSourceTags& tags) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"album", &tags.Album},   {"albumartist", &tags.AlbumArtist},
      {"artist", &tags.Artist}, {"disc", &tags.Disc},
      {"genre", &tags.Genre},   {"title", &tags.Title},
      {"track", &tags.Track},   {"year", &tags.Year},
  };
  std::string text = "{\n";
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    text +=
        std::string("            \"") + fields[i].first + "\": " + JsonString(*fields[i].second);
    text += i + 1 < std::size(fields) ? ",\n" : "\n";
  }
  return text + "        }";
}

std::string JobObject(const TFileItem& job) {
  const double ratio = RatioPercent(job);
  // In the order of their keys, as the document has always listed them.
  const std::pair<const char*, std::string> fields[] = {
      {"channels", std::to_string(job.Channels)},
      {"codec", JsonString(job.AudioCodecName)},
      {"comment", JsonString(job.Comment)},
      {"duration_ms", std::to_string(job.DurationMs)},
      {"format", JsonString(job.FormatName)},
      {"kbps", std::to_string(job.AudioKbps)},
      {"ratio", ratio >= 0 ? Number(std::round(ratio * 100) / 100) : "null"},
      {"result", JsonString(job.ResultFile)},
      {"result_size", std::to_string(job.ResultSize)},
      {"sample_rate", std::to_string(job.SampleRate)},
      {"source", JsonString(job.SourceFile)},
      {"source_size", std::to_string(job.SourceSize)},
      {"status", JsonString(JobStateWord(job.State))},
      {"tags", TagsObject(job.Tags)},
  };
  std::string text = "    {\n";
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    text += std::string("        \"") + fields[i].first + "\": " + fields[i].second;
    text += i + 1 < std::size(fields) ? ",\n" : "\n";
  }
  return text + "    }";
}

}  // namespace

std::string JobsJson(const std::vector<TFileItem>& jobs) {
  if (jobs.empty()) return "[\n]\n";
  std::string text = "[\n";
  for (std::size_t i = 0; i < jobs.size(); ++i)
    text += JobObject(jobs[i]) + (i + 1 < jobs.size() ? ",\n" : "\n");
  return text + "]\n";
}

}  // namespace qnb::cli
