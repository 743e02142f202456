/*
 * Builds the plain-text tables and the closing summary line printed for a run from the engine's
 * job items and snapshot. ResultTable and ProbeTable each turn every job into a row of cell
 * strings and hand the header and rows to FormatTable. FormatTable makes every cell terminal-safe,
 * measures each column in UTF-8 characters and pads the columns two spaces apart. SummaryLine
 * counts finished and failed jobs in the snapshot and adds the progress counters for jobs that
 * left no new result. None of the functions keep state.
 */
#include "cli/CliReport.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "cli/CliText.h"
#include "common/CommLib.h"
#include "common/PathNames.h"

namespace qnb::cli {

namespace {

// Trims surrounding whitespace from the Qt text before converting it to a UTF-8 std::string.
std::string Utf8(const QString& text) { return text.trimmed().toStdString(); }

// Characters of a UTF-8 text (continuation bytes do not count).
std::size_t Width(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (pattern 10xxxxxx), so "é" (0xC3 0xA9)
  // counts as one; each code point counts as one column, whatever its display width.
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Size(std::int64_t bytes) { return Utf8(FormatFileSize(bytes)); }

// Zero and negative values show as "-", so an unknown channel count of 0 does not print as "0".
std::string Number(std::int64_t n) { return n > 0 ? std::to_string(n) : std::string("-"); }

}  // namespace

double RatioPercent(const TFileItem& job) {
  // A job without a result file gives -1 whatever its sizes; otherwise SizeRatioPercent decides,
  // including the negative value for an unknown source size.
  return job.ResultFile.empty() ? -1 : SizeRatioPercent(job.ResultSize, job.SourceSize);
}

std::string ResultTable(const std::vector<TFileItem>& jobs) {
  std::vector<std::vector<std::string>> rows;
  for (const TFileItem& job : jobs) {
    const double ratio = RatioPercent(job);
    // The ratio is rounded to a whole percent, so 47.6 shows as "48%"; a negative ratio or a
    // result size of 0 shows "?".
    rows.push_back({path::FileNamePart(job.SourceFile), job.DurationText, Size(job.SourceSize),
                    job.ResultSize > 0 ? Size(job.ResultSize) : "?",
                    ratio >= 0 ? std::to_string(std::int64_t(std::nearbyint(ratio))) + "%" : "?",
                    job.ResultFile, JobStateWord(job.State), job.Comment});
  }
  return FormatTable({"File Name", "Time", "File Size", "Result File Size", "Compression Ratio",
                      "Result Path/Name", "Status", "Comment"},
                     rows);
}

std::string ProbeTable(const std::vector<TFileItem>& jobs) {
  std::vector<std::vector<std::string>> rows;
  for (const TFileItem& job : jobs) {
    // A bit rate or sampling rate of zero or less shows "-"; a known rate shows with its unit,
    // such as "44100 Hz".
    rows.push_back(
        {path::FileNamePart(job.SourceFile), job.FormatName, job.DurationText, job.AudioCodecName,
         job.AudioKbps > 0 ? std::to_string(job.AudioKbps) + " kbps" : "-", Number(job.Channels),
         job.SampleRate > 0 ? std::to_string(job.SampleRate) + " Hz" : "-", Size(job.SourceSize),
         JobStateWord(job.State), job.Comment});
  }
  return FormatTable({"File Name", "Format", "Time", "Audio Codec", "Bit Rate", "Channels",
                      "Sampling Rate", "File Size", "Status", "Comment"},
                     rows);
}

std::string SummaryLine(const TEngineSnapshot& v) {
  // A stopped batch reports only that, whatever the done and failed counts are.
  if (v.Stopped) return "Batch processing stopped.";
  const auto count = [&v](std::uint8_t state) {
    return std::count_if(v.Jobs.begin(), v.Jobs.end(),
                         [state](const TFileItem& job) { return job.State == state; });
  };
  const auto done = count(jsDone);
  const auto failed = count(jsError);
  // Failures with no success give the error line in place of counts; an empty job list still gives
  // the "Done" line with 0 files.
  if (done == 0 && failed > 0) return "Error! See comments in the file list for details.";
  std::string line =
      "Batch compressing:  Done.  Successfully processed: " + std::to_string(done) + " files";
  // Jobs that left no new result are counted apart.
  std::vector<std::string> apart;
  if (v.Progress.FilesKeptSource > 0)
    apart.push_back("kept sources: " + std::to_string(v.Progress.FilesKeptSource));
  if (v.Progress.FilesSkipped > 0)
    apart.push_back("results existed: " + std::to_string(v.Progress.FilesSkipped));
  if (!apart.empty()) {
    // Joins the parts as "(kept sources: 2, results existed: 1)", placed before the closing
    // period.
    line += " (" + apart[0];
    for (std::size_t i = 1; i < apart.size(); ++i) line += ", " + apart[i];
    line += ")";
  }
  line += ".";
  // Failures come after the period, e.g. "... 3 files. Failed: 1 files."
  if (failed > 0) line += " Failed: " + std::to_string(failed) + " files.";
  return line;
}

std::string FormatTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& givenRows) {
  // Names and comments may hold anything a file system allows.
  std::vector<std::vector<std::string>> rows = givenRows;
  for (auto& row : rows)
    for (std::string& cell : row) cell = TerminalSafe(cell);
  // The header fixes the column count; cells beyond it are neither measured nor printed.
  std::vector<std::size_t> widths(header.size(), 0);
  const auto measure = [&widths](const std::vector<std::string>& row) {
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], Width(row[c]));
  };
  measure(header);
  for (const auto& row : rows) measure(row);
  std::string text;
  const auto line = [&](const std::vector<std::string>& row) {
    std::string out;
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      out += row[c];
      // Every cell but a row's last is padded to its column width plus two spaces; a 4-character
      // cell in a 9-wide column gets 7 spaces.
      if (c + 1 < row.size()) out += std::string(widths[c] - Width(row[c]) + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    text += out + "\n";
  };
  line(header);
  for (const auto& row : rows) line(row);
  return text;
}

}  // namespace qnb::cli
