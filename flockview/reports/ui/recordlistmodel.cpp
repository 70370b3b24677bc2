/*
 * Shows part of a record list it does not own as a Qt table. rows_ maps each row to a record
 * index, and rowOf_ is the reverse map, sized to the record count, with -1 for records that are
 * not shown. SetSource and SetColumns reset the model, and Fill rebuilds and sorts the rows from
 * the found set and the visibility rules. SortRows reorders the rows in place and moves persistent
 * indexes to follow their records. Cell texts are not stored; they are computed each time the view
 * asks.
 */
#include "flockview/reports/ui/recordlistmodel.h"

#include "widgets/qttext.h"
#include <algorithm>

#include "flockview/reports/core/recordlist.h"

namespace flockview::ui {

CRecordListModel::CRecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Both maps are emptied, so the table has no rows until Fill is called.
void CRecordListModel::SetSource(const HsrRecordList* records, const CFoundSet* found) {
  beginResetModel();
  records_ = records;
  found_ = found;
  rows_.clear();
  rowOf_.clear();
  endResetModel();
}

void CRecordListModel::SetColumns(std::vector<ListColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

int CRecordListModel::ColumnOf(ColumnId id) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].id == id) return static_cast<int>(i);
  return -1;
}

void CRecordListModel::Fill(const VisibilityRules& rules, int sortColumn, bool ascending) {
  beginResetModel();
  if (records_ && found_)
    rows_ = VisibleIndices(*records_, *found_, rules);
  else
    rows_.clear();
  // MemoryBytes counts capacity, so memory left over from a larger earlier fill is released here.
  rows_.shrink_to_fit();
  if (!columns_.empty() && records_) {
    // An out-of-range column is pulled to the nearest end: with 4 columns, 7 becomes 3 and -1
    // becomes 0.
    const int column = std::clamp(sortColumn, 0, static_cast<int>(columns_.size()) - 1);
    flockview::SortRows(rows_, *records_, columns_[static_cast<size_t>(column)].id, ascending);
  }
  // Every record starts as not shown, and the loop below marks only the visible ones.
  rowOf_.assign(records_ ? records_->size() : 0, -1);
  for (size_t r = 0; r < rows_.size(); ++r) rowOf_[rows_[r]] = static_cast<int32_t>(r);
  endResetModel();
}

void CRecordListModel::SortRows(int sortColumn, bool ascending) {
  if (columns_.empty() || !records_) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes are saved as record indices before sorting, so selections and the current
  // item stay on the same records.
  const QModelIndexList before = persistentIndexList();
  std::vector<uint32_t> recordsBefore;
  recordsBefore.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& i : before) recordsBefore.push_back(rows_[static_cast<size_t>(i.row())]);
  const int column = std::clamp(sortColumn, 0, static_cast<int>(columns_.size()) - 1);
  flockview::SortRows(rows_, *records_, columns_[static_cast<size_t>(column)].id, ascending);
  for (size_t r = 0; r < rows_.size(); ++r) rowOf_[rows_[r]] = static_cast<int32_t>(r);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype k = 0; k < before.size(); ++k)
    after.push_back(index(rowOf_[recordsBefore[static_cast<size_t>(k)]], before[k].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CRecordListModel::Clear() {
  beginResetModel();
  rows_.clear();
  rowOf_.clear();
  endResetModel();
}

int CRecordListModel::RowOf(size_t recordIndex) const {
  return recordIndex < rowOf_.size() ? rowOf_[recordIndex] : -1;
}

CHSRRecord* CRecordListModel::RecordAt(int row) const {
  // Returns null for a row out of range and also for a stored index past the end of the list.
  if (!records_ || row < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  const uint32_t i = rows_[static_cast<size_t>(row)];
  return i < records_->size() ? (*records_)[i].get() : nullptr;
}

void CRecordListModel::RecordChanged(size_t recordIndex) {
  const int row = RowOf(recordIndex);
  // Nothing is signalled for a hidden record or when no columns are shown; otherwise the whole row
  // is refreshed.
  if (row < 0 || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
}

size_t CRecordListModel::MemoryBytes() const {
  // Uses capacities rather than sizes, and does not count the records themselves.
  return sizeof(*this) + rows_.capacity() * sizeof(uint32_t) + rowOf_.capacity() * sizeof(int32_t) +
         columns_.capacity() * sizeof(ListColumn);
}

int CRecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CRecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CRecordListModel::data(const QModelIndex& index, int role) const {
  // Only the display and tooltip roles get text; both show the same cell text.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const CHSRRecord* record = RecordAt(index.row());
  if (!record || index.column() >= static_cast<int>(columns_.size())) return {};
  const std::string text = CellText(*record, columns_[static_cast<size_t>(index.column())].id);
  return widgets::QtText(text);  // HR values are UTF-8; stored 8-bit texts read as Windows-1252
}

QVariant CRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return {};
  if (role == Qt::DisplayRole)
    return QString::fromLatin1(columns_[static_cast<size_t>(section)].title.c_str());
  return {};
}

}  // namespace flockview::ui
