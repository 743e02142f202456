#include "ui/widgets/FileListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "ui/models/FileListModel.h"

namespace qnb {

namespace {

// A typical cell of each column; a column is as wide as the wider of it and
// its caption. Paths and comments get room for typical lengths.
const char* const kTypicalCells[TFileListModel::colCount] = {
    "a-typical-file-name.wav",
    "00:00:00",
    "1024 Kb",
    "1024 Kb",
    "100%",
    "/home/someone/Music/Album/",
    "/home/someone/Music/qnb_typical-name.mp3",
    "Compressing...",
    "Invalid data found when processing input"};
constexpr int kCellPadding = 18;

}  // namespace

TFileListView::TFileListView(TFileListModel* model, QMenu* contextMenu, QWidget* parent)
    : QTableView(parent), contextMenu_(contextMenu) {
  setModel(model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setMinimumHeight(kMinimumHeight);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  const QFontMetrics metrics = horizontalHeader()->fontMetrics();
  for (int column = 0; column < TFileListModel::colCount; ++column) {
    const QString caption = model->headerData(column, Qt::Horizontal).toString();
    const int text =
        std::max(metrics.horizontalAdvance(caption),
                 fontMetrics().horizontalAdvance(QLatin1String(kTypicalCells[column])));
    setColumnWidth(column, text + kCellPadding);
  }
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TFileListView::OnCurrentRowChanged);
}

void TFileListView::SelectRow(int row) {
  if (row < 0 || row >= model()->rowCount()) {
    clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    return;
  }
  const QModelIndex index = model()->index(row, 0);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

int TFileListView::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TFileListView::OnCurrentRowChanged(const QModelIndex& current) {
  if (rebuilding_ || !current.isValid()) return;
  emit rowSelected(current.row());
}

void TFileListView::mouseReleaseEvent(QMouseEvent* event) {
  // After the view's own handling, which clears the selection on a click
  // below the rows.
  QTableView::mouseReleaseEvent(event);
  const int rows = model()->rowCount();
  if (SelectedRow() < 0 && rows > 0) SelectRow(rows - 1);
}

void TFileListView::contextMenuEvent(QContextMenuEvent* event) {
  if (contextMenu_) contextMenu_->popup(event->globalPos());
}

}  // namespace qnb
