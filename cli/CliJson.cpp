#include "cli/CliJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cmath>

#include "cli/CliReport.h"

namespace qnb::cli {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QJsonObject JobObject(const TFileItem& job) {
  const double ratio = RatioPercent(job);
  QJsonObject o;
  o["source"] = Text(job.SourceFile);
  o["format"] = Text(job.FormatName);
  o["duration_ms"] = job.DurationMs;
  o["codec"] = Text(job.AudioCodecName);
  o["kbps"] = job.AudioKbps;
  o["channels"] = job.Channels;
  o["sample_rate"] = job.SampleRate;
  o["source_size"] = qint64(job.SourceSize);
  o["result"] = Text(job.ResultFile);
  o["result_size"] = qint64(job.ResultSize);
  o["ratio"] =
      ratio >= 0 ? QJsonValue(std::round(ratio * 100) / 100) : QJsonValue(QJsonValue::Null);
  o["status"] = JobStateWord(job.State);
  o["comment"] = Text(job.Comment);
  return o;
}

}  // namespace

std::string JobsJson(const std::vector<TFileItem>& jobs) {
  QJsonArray array;
  for (const TFileItem& job : jobs) array.append(JobObject(job));
  return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace qnb::cli
