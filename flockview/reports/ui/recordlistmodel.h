#pragma once
// The record list as a Qt table model: rows are indices of the visible records (found set and
// visibility rules), columns the visible entries of the column table. Cell texts are computed by the
// core when the view asks for them; the model keeps two small integers per record and nothing else.
#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/listcolumns.h"

namespace flockview::ui {

class CRecordListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CRecordListModel(QObject* parent = nullptr);

  /// The records and found set the rows come from (not owned; null: an empty list).
  void SetSource(const HsrRecordList* records, const CFoundSet* found);
  /// The shown columns in display order.
  void SetColumns(std::vector<ListColumn> columns);
  const std::vector<ListColumn>& Columns() const { return columns_; }
  /// Display index of a column, or -1 when it is not shown.
  int ColumnOf(ColumnId id) const;

  /// Rows become the visible records, sorted by display column sortColumn (clamped).
  void Fill(const VisibilityRules& rules, int sortColumn, bool ascending);
  /// Sorts the rows again.
  void SortRows(int sortColumn, bool ascending);
  /// Forgets every row (the records are about to go).
  void Clear();

  /// Record index of a row (rows 0..rowCount-1).
  uint32_t RecordIndex(int row) const { return rows_[static_cast<size_t>(row)]; }
  /// Row of a record index, or -1 when it is not shown.
  int RowOf(size_t recordIndex) const;
  /// Record of a row, or null.
  CHSRRecord* RecordAt(int row) const;
  /// Tells the views that a record's cells changed.
  void RecordChanged(size_t recordIndex);
  /// Bytes the model holds for its rows.
  size_t MemoryBytes() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const HsrRecordList* records_ = nullptr;
  const CFoundSet* found_ = nullptr;
  std::vector<ListColumn> columns_;
  std::vector<uint32_t> rows_;
  std::vector<int32_t> rowOf_;  // per record: its row, or -1
};

}  // namespace flockview::ui
