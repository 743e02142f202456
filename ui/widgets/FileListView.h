// The file list: a read-only table with row selection and grid lines over
// the file-list model, at least 60 pixels high; long texts elided in the
// middle; Tab leaves it, the arrow keys move in it. Several rows may be
// selected (Shift, Ctrl, Select All); a click on a column's caption sorts
// the rows shown, not the jobs, and rows are told by their job's index.
// Reports a new current row (not a deselection, not while the list is being
// rebuilt); a click while no row is selected selects the last row shown.
// UI thread only.
#pragma once

#include <QTableView>
#include <vector>

class QMenu;
class QSortFilterProxyModel;

namespace qnb {

class TFileListModel;

// Column widths that fit the available width: the natural widths when they
// fit, else the fixed columns keep theirs, the favoured flexible column (-1:
// none) keeps its own as far as the other flexible ones can still show a
// short word, and those share the rest in proportion (never narrower than a
// short word).
std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<bool>& flexible,
                                 int available, int favoured = -1);

class TFileListView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kMinimumHeight = 60;

  TFileListView(TFileListModel* model, QMenu* contextMenu, QWidget* parent = nullptr);

  // Selection changes between BeginRebuild and EndRebuild are not reported.
  void BeginRebuild() { rebuilding_ = true; }
  void EndRebuild() { rebuilding_ = false; }
  // Selects the job's row alone (none when negative) and scrolls it into view.
  void SelectRow(int row);
  // The current job's row, -1 when nothing is selected.
  int SelectedRow() const;
  // Every selected job's row, in job order.
  std::vector<int> SelectedRows() const;
  // The job's row of a row shown (in the shown order).
  int JobRow(int shownRow) const;
  // Default column widths that fit this width: paths give way first, then names.
  void FitColumns(int available);

 signals:
  void rowSelected(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnCurrentRowChanged(const QModelIndex& current);
  int NaturalWidth(int column) const;

  QMenu* contextMenu_;
  QSortFilterProxyModel* sorted_;
  bool rebuilding_ = false;
};

}  // namespace qnb
