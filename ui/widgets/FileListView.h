// The file list: a read-only table with row selection and grid lines over
// the file-list model, at least 60 pixels high. Reports a newly selected row
// (not a deselection, not while the list is being rebuilt); a click while no
// row is selected selects the last row. UI thread only.
#pragma once

#include <QTableView>

class QMenu;

namespace qnb {

class TFileListModel;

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

 signals:
  void rowSelected(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnCurrentRowChanged(const QModelIndex& current);

  QMenu* contextMenu_;
  bool rebuilding_ = false;
};

}  // namespace qnb
