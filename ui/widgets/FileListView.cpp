#include "ui/widgets/FileListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <cstdint>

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
constexpr int kMinimumFlexibleWidth = 60;

// Names and paths give way when the columns do not fit.
bool Flexible(int column) {
  return column == TFileListModel::colFileName || column == TFileListModel::colFilePath ||
         column == TFileListModel::colResultPath;
}

}  // namespace

std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<bool>& flexible,
                                 int available, int favoured) {
  int fixed = 0;
  int wanted = 0;
  int others = 0;  // flexible columns besides the favoured one
  for (std::size_t i = 0; i < natural.size(); ++i) {
    wanted += natural[i];
    if (!flexible[i])
      fixed += natural[i];
    else if (int(i) != favoured)
      ++others;
  }
  if (wanted <= available) return natural;
  int room = std::max(0, available - fixed);
  int flexibleWanted = wanted - fixed;
  std::vector<int> widths = natural;
  if (favoured >= 0 && favoured < int(natural.size()) && flexible[std::size_t(favoured)]) {
    // The favoured column keeps its width while the others can keep a short word.
    const std::size_t f = std::size_t(favoured);
    widths[f] = std::max(kMinimumFlexibleWidth,
                         std::min(natural[f], room - others * kMinimumFlexibleWidth));
    room = std::max(0, room - widths[f]);
    flexibleWanted -= natural[f];
  }
  for (std::size_t i = 0; i < natural.size(); ++i) {
    if (flexible[i] && int(i) != favoured)
      widths[i] = std::max(kMinimumFlexibleWidth,
                           int(std::int64_t(natural[i]) * room / std::max(1, flexibleWanted)));
  }
  return widths;
}

TFileListView::TFileListView(TFileListModel* model, QMenu* contextMenu, QWidget* parent)
    : QTableView(parent), contextMenu_(contextMenu), sorted_(new QSortFilterProxyModel(this)) {
  sorted_->setSourceModel(model);
  sorted_->setSortRole(TFileListModel::SortRole);
  setModel(sorted_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  // Paths keep their start and their file name; the tip shows them whole.
  setTextElideMode(Qt::ElideMiddle);
  // Tab leaves the list; the arrow keys move in it.
  setTabKeyNavigation(false);
  setAlternatingRowColors(false);
  setMinimumHeight(kMinimumHeight);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  // Shown in job order until a caption is clicked; a third click restores it.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorClearable(true);
  setSortingEnabled(true);
  for (int column = 0; column < TFileListModel::colCount; ++column)
    setColumnWidth(column, NaturalWidth(column));
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TFileListView::OnCurrentRowChanged);
}

int TFileListView::NaturalWidth(int column) const {
  const QString caption = model()->headerData(column, Qt::Horizontal).toString();
  const int text = std::max(horizontalHeader()->fontMetrics().horizontalAdvance(caption),
                            fontMetrics().horizontalAdvance(QLatin1String(kTypicalCells[column])));
  return text + kCellPadding;
}

void TFileListView::FitColumns(int available) {
  std::vector<int> natural;
  std::vector<bool> flexible;
  for (int column = 0; column < TFileListModel::colCount; ++column) {
    // The last column stretches into whatever is left: its caption will do.
    const QString caption = model()->headerData(column, Qt::Horizontal).toString();
    natural.push_back(column == TFileListModel::colComment
                          ? horizontalHeader()->fontMetrics().horizontalAdvance(caption) +
                                kCellPadding
                          : NaturalWidth(column));
    flexible.push_back(Flexible(column));
  }
  const std::vector<int> widths =
      FitColumnWidths(natural, flexible, available, TFileListModel::colFileName);
  for (int column = 0; column < TFileListModel::colCount; ++column)
    setColumnWidth(column, widths[std::size_t(column)]);
}

void TFileListView::SelectRow(int row) {
  if (row < 0 || row >= sorted_->sourceModel()->rowCount()) {
    clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    return;
  }
  const QModelIndex index = sorted_->mapFromSource(sorted_->sourceModel()->index(row, 0));
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

int TFileListView::SelectedRow() const {
  const QModelIndex current = selectionModel()->currentIndex();
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
    return sorted_->mapToSource(current).row();
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> TFileListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    rows.push_back(sorted_->mapToSource(index).row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TFileListView::JobRow(int shownRow) const {
  return sorted_->mapToSource(sorted_->index(shownRow, 0)).row();
}

void TFileListView::OnCurrentRowChanged(const QModelIndex& current) {
  if (rebuilding_ || !current.isValid()) return;
  emit rowSelected(sorted_->mapToSource(current).row());
}

void TFileListView::mouseReleaseEvent(QMouseEvent* event) {
  // After the view's own handling, which clears the selection on a click
  // below the rows.
  QTableView::mouseReleaseEvent(event);
  const int rows = model()->rowCount();
  if (SelectedRow() < 0 && rows > 0) SelectRow(JobRow(rows - 1));
}

void TFileListView::contextMenuEvent(QContextMenuEvent* event) {
  if (contextMenu_) contextMenu_->popup(event->globalPos());
}

}  // namespace qnb
