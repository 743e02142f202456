// The file list: a read-only table with row selection and grid lines over
// the file-list model, at least 60 pixels high; long texts elided in the
// middle; Tab leaves it, the arrow keys move in it. Reports a newly selected row
// (not a deselection, not while the list is being rebuilt); a click while no
// row is selected selects the last row. UI thread only.
#pragma once

#include <QTableView>
#include <vector>

class QMenu;

namespace qnb {

class TFileListModel;

// Column widths that fit the available width: the natural widths when they
// fit, else the fixed columns keep theirs and the flexible ones share the
// rest in proportion (never narrower than a short word).
std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<bool>& flexible,
                                 int available);

class TFileListView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kMinimumHeight = 60;

  TFileListView(TFileListModel* model, QMenu* contextMenu, QWidget* parent = nullptr);

  // Selection changes between BeginRebuild and EndRebuild are not reported.
  void BeginRebuild() { rebuilding_ = true; }
  void EndRebuild() { rebuilding_ = false; }
  // Selects the row (none when negative) and scrolls it into view.
  void SelectRow(int row);
  int SelectedRow() const;
  // Default column widths that fit this width: names and paths give way.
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
  bool rebuilding_ = false;
};

}  // namespace qnb
