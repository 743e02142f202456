// The file list's rows: a read-only table over a copy of the engine's job
// list, replaced whenever the list is rebuilt: as a whole (a model reset)
// when jobs came or went, else by telling the rows that changed. Every row
// costs the same to show, whatever the list's length. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "engine/FileItem.h"

namespace qnb {

class TFileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn {
    colFileName,
    colTime,
    colFileSize,
    colResultSize,
    colRatio,
    colFilePath,
    colResultPath,
    colStatus,
    colComment,
    colCount
  };

  // The value a column sorts by: numbers for times, sizes and ratios.
  static constexpr int SortRole = Qt::UserRole;

  explicit TFileListModel(QObject* parent = nullptr);

  // Replaces every row by the jobs, in job order.
  void SetJobs(std::vector<TFileItem> jobs);
  const std::vector<TFileItem>& Jobs() const { return jobs_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The text of one cell, as the list shows it.
  static QString CellText(const TFileItem& job, int column);
  static QVariant SortValue(const TFileItem& job, int column);

 private:
  std::vector<TFileItem> jobs_;
};

// Result size in percent of the source size, rounded half to even, with
// "%"; "?" without a result or a known source size.
QString RatioText(std::int64_t resultSize, std::int64_t sourceSize);

}  // namespace qnb
