#include "cli/CliJson.h"

#include <QByteArray>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CliReport.h"
#include "cli/CliText.h"
#include "engine/LoudnessPlan.h"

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

using TFields = std::vector<std::pair<const char*, std::string>>;

// A run that measured the loudness adds its figures, keeping the keys in order.
void AddLoudness(const TFileItem& job, TFields& fields) {
  if (!job.Loudness.Measured || job.UsedParams.Loudness == lmOff) return;
  const TLoudnessPlan plan = PlanLoudness(job.UsedParams, job.Loudness);
  const auto tenth = [](double value) {
    return std::isfinite(value) ? Number(std::round(value * 10) / 10) : std::string("null");
  };
  const std::pair<const char*, std::string> added[] = {
      {"gain_db", tenth(plan.GainDb)},
      {"loudness_after", tenth(plan.AfterLufs)},
      {"loudness_before", tenth(plan.BeforeLufs)},
  };
  for (const auto& field : added) {
    auto at = std::find_if(fields.begin(), fields.end(),
                           [&](const auto& f) { return std::string_view(f.first) > field.first; });
    fields.insert(at, field);
  }
}

std::string JobObject(const TFileItem& job) {
  const double ratio = RatioPercent(job);
  // In the order of their keys, as the document has always listed them.
  std::vector<std::pair<const char*, std::string>> fields = {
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
      {"tags", TagsObject(TagsOf(job))},
  };
  AddLoudness(job, fields);
  std::string text = "    {\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text += std::string("        \"") + fields[i].first + "\": " + fields[i].second;
    text += i + 1 < fields.size() ? ",\n" : "\n";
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
