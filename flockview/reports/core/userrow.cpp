/*
 * Parses header cells and stores user rows by login. HeaderCellKind tells a "PKey=" or "Key="
 * prefix, ignoring case, and HeaderCellName strips it. CUserRows keeps rows in the order they were
 * added, plus a map from lower-cased login, so lookups ignore case.
 */
#include "flockview/reports/core/userrow.h"

#include "common/asciistring.h"

namespace flockview {

const char* const kUnknownText = "<Unknown>";

using common::AsciiLower;
using common::StartsWithNoCase;

HeaderKind HeaderCellKind(const std::string& cell) {
  if (StartsWithNoCase(cell, "PKey=")) return HeaderKind::PrimaryKey;
  if (StartsWithNoCase(cell, "Key=")) return HeaderKind::GroupingKey;
  return HeaderKind::Plain;
}

std::string HeaderCellName(const std::string& cell) {
  switch (HeaderCellKind(cell)) {
    // "PKey=" has five characters and "Key=" four: "Key=Department" gives "Department".
    case HeaderKind::PrimaryKey: return cell.substr(5);
    case HeaderKind::GroupingKey: return cell.substr(4);
    case HeaderKind::Plain: break;
  }
  return cell;
}

const std::string& CUserRow::Column(int index) const {
  static const std::string kBad = "???";
  if (index < 0 || index >= kColumns) return kBad;
  return columns_[index];
}

void CUserRow::SetColumn(int index, std::string text) {
  if (index >= 0 && index < kColumns) columns_[index] = std::move(text);
}

std::shared_ptr<CUserRow> CUserRows::Insert(std::shared_ptr<CUserRow> row) {
  rows_.push_back(row);
  // Both rows stay in Rows, but after "ann" and then "Ann" the map points only at the later one.
  byLogin_[AsciiLower(row->Login())] = row;  // the last added row of a login wins
  return row;
}

void CUserRows::ClearRows() {
  rows_.clear();
  byLogin_.clear();
}

std::shared_ptr<CUserRow> CUserRows::FindRow(std::string_view login) const {
  auto it = byLogin_.find(AsciiLower(login));
  return it == byLogin_.end() ? nullptr : it->second;
}

std::shared_ptr<CUserRow> CUserRows::FindOrCreateRow(std::string_view login) {
  if (auto row = FindRow(login)) return row;
  auto row = std::make_shared<CUserRow>(std::string(login));
  // Rows made on demand are marked as lacking HR data. Their visibility comes from the overridable
  // NewRowsVisible.
  row->withoutHRData = true;
  row->visible = NewRowsVisible();
  return Insert(std::move(row));
}

}  // namespace flockview
