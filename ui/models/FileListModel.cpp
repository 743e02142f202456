#include "ui/models/FileListModel.h"

#include <cmath>

#include "common/CommLib.h"
#include "common/PathNames.h"

namespace qnb {

namespace {

const char* const kCaptions[] = {
    "File Name",        "Time",   "File Size", "Result File Size", "Compression Ratio", "File Path",
    "Result Path/Name", "Status", "Comment"};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

bool Centred(int column) {
  return column >= TFileListModel::colTime && column <= TFileListModel::colRatio;
}

}  // namespace

QString RatioText(std::int64_t resultSize, std::int64_t sourceSize) {
  const double percent = SizeRatioPercent(resultSize, sourceSize);
  return percent < 0 ? QStringLiteral("?") : PercentNumber(percent) + QLatin1Char('%');
}

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

// Whether the row would show anything else.
bool RowDiffers(const TFileItem& a, const TFileItem& b) {
  return a.State != b.State || a.ResultSize != b.ResultSize || a.Comment != b.Comment ||
         a.ResultFile != b.ResultFile || a.SourceSize != b.SourceSize ||
         a.DurationText != b.DurationText || a.SourceFile != b.SourceFile;
}

}  // namespace

void TFileListModel::SetJobs(std::vector<TFileItem> jobs) {
  if (jobs.size() != jobs_.size()) {
    beginResetModel();
    jobs_ = std::move(jobs);
    endResetModel();
    return;
  }
  // The same rows: only those that changed are told, in runs of rows, so
  // that a long list costs the view the rows of the running jobs, not all.
  std::vector<std::pair<int, int>> changed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!RowDiffers(jobs_[i], jobs[i])) continue;
    if (!changed.empty() && changed.back().second == int(i) - 1)
      changed.back().second = int(i);
    else
      changed.emplace_back(int(i), int(i));
  }
  jobs_ = std::move(jobs);
  for (const auto& [first, last] : changed)
    emit dataChanged(index(first, 0), index(last, colCount - 1));
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(jobs_.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

QString TFileListModel::CellText(const TFileItem& job, int column) {
  switch (column) {
    case colFileName:
      return Utf8(path::FileNamePart(job.SourceFile));
    case colTime:
      return Utf8(job.DurationText);
    case colFileSize:
      return FormatFileSize(job.SourceSize);
    case colResultSize:
      return job.ResultSize > 0 ? FormatFileSize(job.ResultSize) : QStringLiteral("?");
    case colRatio:
      return RatioText(job.ResultSize, job.SourceSize);
    case colFilePath:
      return Utf8(path::FolderPart(job.SourceFile));
    case colResultPath:
      return Utf8(job.ResultFile);
    case colStatus:
      return QString::fromLatin1(JobStateWord(job.State));
    case colComment:
      return Utf8(job.Comment);
    default:
      return {};
  }
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(jobs_.size())) return {};
  const TFileItem& job = jobs_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(job, index.column());
    case Qt::ToolTipRole:
      // Long paths and comments are cut by the column; the tip shows them whole.
      if (index.column() >= colFilePath) return CellText(job, index.column());
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (Centred(index.column()) ? Qt::AlignHCenter : Qt::AlignLeft));
    case SortRole:
      return SortValue(job, index.column());
    default:
      return {};
  }
}

QVariant TFileListModel::SortValue(const TFileItem& job, int column) {
  switch (column) {
    case colTime:
      return qint64(job.DurationMs);
    case colFileSize:
      return qint64(job.SourceSize);
    case colResultSize:
      return qint64(job.ResultSize);
    case colRatio:
      return SizeRatioPercent(job.ResultSize, job.SourceSize);
    default:
      return CellText(job, column);
  }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= colCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kCaptions[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter |
                               (Centred(section) ? Qt::AlignHCenter : Qt::AlignLeft));
  return {};
}

}  // namespace qnb
