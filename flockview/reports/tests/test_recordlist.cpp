/*
 * Tests the record list helpers: sorting by field, summary and HR columns, header clicks that pick
 * the sort direction, status changes spread to a user's other records, found-set visibility with
 * the status line, and document path parsing with login and day lookup. Make and List build
 * records from a small Rec description. SortedNumbers runs SortRows over every row index and maps
 * the result back to record numbers, so each case compares a plain vector. Tests that sort or
 * group by dates pin the time zone to UTC first.
 */
#include "flockview/reports/core/recordlist.h"

#include <gtest/gtest.h>

#include <memory>

#include "flockview/app/core/usertable.h"
#include "flockview/reports/core/foundset.h"
#include "flockview/reports/core/listcolumns.h"
#include "testsupport/tzscope.h"

using namespace flockview;

namespace {

// A record with the fields the list looks at.
struct Rec {
  int32_t number = 1;
  std::string login = "ann";
  std::string productId = "p1";
  uint8_t status = 0;
  int32_t end = 0;
  float risk = 0;
  float hours = 0;
  std::string location{};  // user row column 3 (HR column 2); "-" = no user row
  std::string lastUsage{};  // user row column 1
};

// Builds a CHSRRecord from a Rec. A location of "-" leaves userRow unset, so HR columns see a
// record with no user row. Otherwise the row is keyed by the login and gets lastUsage in column 1
// and location in column 3.
std::unique_ptr<CHSRRecord> Make(const Rec& r) {
  auto rec = std::make_unique<CHSRRecord>();
  rec->recordNumber = r.number;
  rec->SetNetworkLogin(r.login);
  rec->SetProductUserId(r.productId);
  rec->reportStatus = r.status;
  rec->endOfPeriod = r.end;
  rec->EditUsage().desktopRisk = r.risk;
  rec->EditUsage().activeHours = r.hours;
  if (r.location != "-") {
    rec->userRow = std::make_shared<CUserRow>(r.login);
    rec->userRow->SetColumn(1, r.lastUsage);
    rec->userRow->SetColumn(3, r.location);
  }
  return rec;
}

// Records are pushed in the braced order, so list index i is the i-th Rec given.
HsrRecordList List(std::initializer_list<Rec> recs) {
  HsrRecordList list;
  for (const Rec& r : recs) list.push_back(Make(r));
  return list;
}

// The record numbers of the rows after sorting every record by a column.
std::vector<int32_t> SortedNumbers(const HsrRecordList& list, ColumnId column, bool ascending) {
  // Rows start in identity order 0..size-1, so ties that keep their order come out in list order.
  std::vector<uint32_t> rows;
  for (uint32_t i = 0; i < list.size(); ++i) rows.push_back(i);
  SortRows(rows, list, column, ascending);
  std::vector<int32_t> numbers;
  for (uint32_t i : rows) numbers.push_back(list[i]->recordNumber);
  return numbers;
}

TEST(RecordListSort, ColumnsSortByTheirKind) {
  // UTC keeps the date conversions behind end-of-period and last-usage sorting independent of the
  // machine's zone.
  testsupport::ScopedTimeZone zone("UTC");
  // Numbers 9, 10 and a negative one (sorts as unsigned: last); risks 0.09 and 0.10; hours 9.5 and
  // 10.25; logins differing in case; one record without a user row.
  const HsrRecordList list = List({
      {.number = 10, .login = "bob", .status = 3, .end = 2000, .risk = 0.10f, .hours = 10.25f,
       .location = "boston", .lastUsage = "2024-03-02"},
      {.number = 9, .login = "Ann", .status = 1, .end = 3000, .risk = 0.09f, .hours = 9.5f,
       .location = "Austin", .lastUsage = "2024-11-30"},
      {.number = -5, .login = "cid", .status = 4, .end = 1000, .risk = 0.5f, .hours = 1,
       .location = "-"},
  });
  // One sort request (column and direction) with the record numbers expected after sorting.
  struct Case {
    const char* name;
    ColumnId column;
    bool ascending;
    std::vector<int32_t> order;
  };
  // Worked cases: read as unsigned, -5 is a very large value, so ascending gives 9, 10, -5. Risk
  // 0.09 < 0.10 by number, though their texts would sort the other way. HR column 3 ignores case,
  // so "Austin" precedes "boston". The record without a user row comes first ascending and last
  // descending. Last usage 2024-03-02 precedes 2024-11-30, and the record with no row comes first.
  const Case cases[] = {
      {"record number unsigned", ColumnId::Field(FieldCode("RN")), true, {9, 10, -5}},
      {"record number descending", ColumnId::Field(FieldCode("RN")), false, {-5, 10, 9}},
      {"login ignoring case", ColumnId::Field(FieldCode("RU")), true, {9, 10, -5}},
      {"end of period", ColumnId::Field(FieldCode("DT")), true, {-5, 10, 9}},
      {"status code", ColumnId::Field(FieldCode("MS")), false, {-5, 10, 9}},
      {"risk score by number", ColumnId::Summary(SummaryColumn::RiskScore), true, {9, 10, -5}},
      {"hours total by number", ColumnId::Summary(SummaryColumn::HoursTotal), true, {-5, 9, 10}},
      {"HR text ignoring case, no row first", ColumnId::Hr(3), true, {-5, 9, 10}},
      {"HR text descending, no row last", ColumnId::Hr(3), false, {10, 9, -5}},
      {"last usage by date", ColumnId::Hr(1), true, {-5, 10, 9}},
  };
  // The case name is streamed on failure so the failing row is identified.
  for (const Case& c : cases)
    EXPECT_EQ(SortedNumbers(list, c.column, c.ascending), c.order) << c.name;
}

TEST(RecordListSort, SummaryColumnsNeverSortAsText) {
  // As texts "10" < "9" and "R=10" < "R=9"; by number 9 comes first.
  HsrRecordList list = List({{.number = 1, .risk = 0.10f}, {.number = 2, .risk = 0.09f}});
  // A risk of 0.10 is shown as "10". As text "10" < "9", yet the numeric sort puts record 2 (0.09)
  // first.
  EXPECT_EQ(CellText(*list[0], ColumnId::Summary(SummaryColumn::RiskScore)), "10");
  EXPECT_EQ(SortedNumbers(list, ColumnId::Summary(SummaryColumn::RiskScore), true),
            (std::vector<int32_t>{2, 1}));
  // Simulated risk: the record with the larger strain has the larger R.
  list[0]->EditUsage().mouseStrain = 50;
  // Both records get 8 mouse hours, so only the strain (50 against 5) separates their values.
  list[0]->EditUsage().mouseHours = 8;
  list[1]->EditUsage().mouseStrain = 5;
  list[1]->EditUsage().mouseHours = 8;
  // SimulateNoRarurEdive is a summary column computed by SummaryNumber from the usage fields, not
  // read back from its cell text.
  const ColumnId sim = ColumnId::Summary(SummaryColumn::SimulateNoRarurEdive);
  EXPECT_GT(SummaryNumber(*list[0], SummaryColumn::SimulateNoRarurEdive),
            SummaryNumber(*list[1], SummaryColumn::SimulateNoRarurEdive));
  // Ascending puts the smaller value first: record 2. CompareRecords agrees by returning a
  // negative value for list[1] against list[0].
  EXPECT_EQ(SortedNumbers(list, sim, true), (std::vector<int32_t>{2, 1}));
  EXPECT_LT(CompareRecords(*list[1], *list[0], sim), 0);
  // Equal keys keep the record order in both directions.
  HsrRecordList same = List({{.number = 5}, {.number = 6}, {.number = 7}});
  // All three risks are 0, and descending still yields 5, 6, 7: ties are not reversed when the
  // direction flips.
  EXPECT_EQ(SortedNumbers(same, ColumnId::Summary(SummaryColumn::RiskScore), false),
            (std::vector<int32_t>{5, 6, 7}));
}

TEST(RecordListSort, HeaderClicks) {
  int column = 0;
  bool ascending = true;
  // The column starts at 0, so clicking 1 selects a new column, ascending.
  ClickSortColumn(1, column, ascending);
  EXPECT_EQ(column, 1);
  EXPECT_TRUE(ascending);
  ClickSortColumn(1, column, ascending);
  EXPECT_FALSE(ascending);  // the Status header twice: descending
  ClickSortColumn(2, column, ascending);
  EXPECT_EQ(column, 2);
  EXPECT_TRUE(ascending);
}

TEST(RecordListStatus, RaisesTheUsersOtherRecordsAndNeverLowers) {
  HsrRecordList list = List({
      {.number = 1, .login = "ann", .productId = "p1", .status = 1},
      {.number = 2, .login = "ann", .productId = "p1", .status = 2},
      {.number = 3, .login = "ann", .productId = "p2", .status = 0},  // other product id
      {.number = 4, .login = "bob", .productId = "p1", .status = 0},  // other login
      {.number = 5, .login = "ann", .productId = "p1", .status = 4},
  });
  // The shown text "00001" matches record number 1 despite the leading zeros. Rows sharing both
  // login and product id are raised to kMonitoring: row 1 goes from 2. Row 2 (other product) and
  // row 3 (other login) stay unchanged. Row 4 is already at kResolved and is not lowered. changed
  // lists the clicked row first.
  StatusChange c = ChangeStatus(list, 0, "00001", kMonitoring);
  EXPECT_FALSE(c.refused);
  EXPECT_EQ(c.changed, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(list[1]->reportStatus, kMonitoring);
  EXPECT_EQ(list[2]->reportStatus, kNeverViewed);
  EXPECT_EQ(list[3]->reportStatus, kNeverViewed);
  EXPECT_EQ(list[4]->reportStatus, kResolved);  // not lowered

  // Starting from row 1, changed is {1, 0}: the clicked row, then the other raised row. Row 4 is
  // already resolved and so is not listed.
  c = ChangeStatus(list, 1, "2", kResolved);
  EXPECT_EQ(c.changed, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(list[0]->reportStatus, kResolved);
}

TEST(RecordListStatus, SafetyCheckRefusesAMismatchedRow) {
  HsrRecordList list = List({{.number = 1, .status = 1}, {.number = 2, .status = 1}});
  // Each pair must be refused: a shown number that differs from the row's number (00002 on row 0),
  // an index past the end (5), and empty shown text.
  for (auto [index, shown] : {std::pair<size_t, const char*>{0, "00002"}, {5, "00001"}, {0, ""}}) {
    StatusChange c = ChangeStatus(list, index, shown, kResolved);
    EXPECT_TRUE(c.refused) << index << " " << shown;
    EXPECT_TRUE(c.changed.empty());
  }
  // A refused change leaves every status as it was.
  EXPECT_EQ(list[0]->reportStatus, 1);
  EXPECT_EQ(list[1]->reportStatus, 1);
  EXPECT_STREQ(kSafetyText, "Problem editing database. Please save and reopen.");
}

TEST(RecordListStatus, ViewingANeverViewedRecord) {
  CHSRRecord r;
  // A default CHSRRecord counts as never viewed. Only that status moves to kNoActionYet and
  // returns true. Any other status is kept and false is returned.
  EXPECT_TRUE(MarkViewed(r));
  EXPECT_EQ(r.reportStatus, kNoActionYet);
  EXPECT_FALSE(MarkViewed(r));
  r.reportStatus = kMonitoring;
  EXPECT_FALSE(MarkViewed(r));
  EXPECT_EQ(r.reportStatus, kMonitoring);
}

TEST(RecordListFoundSet, HideResolvedAndCounts) {
  HsrRecordList list = List({{.number = 1, .status = 4}, {.number = 2}, {.number = 3}});
  CFoundSet found;
  // Reset with true marks every one of the three indices as found.
  found.Reset(list.size(), true);
  EXPECT_EQ(VisibleIndices(list, found, {}), (std::vector<uint32_t>{0, 1, 2}));
  // hideResolved drops record 1, whose status 4 is kResolved.
  EXPECT_EQ(VisibleIndices(list, found, {.hideResolved = true}), (std::vector<uint32_t>{1, 2}));
  found.Set(2, false);
  // Clearing an already cleared index does not lower the count again. Setting index 9, past the
  // size, is ignored, so the count is 3 - 1 = 2.
  found.Set(2, false);  // twice: counted once
  found.Set(9, true);   // outside: ignored
  EXPECT_EQ(found.Count(), 2u);
  EXPECT_EQ(VisibleIndices(list, found, {.hideResolved = true}), (std::vector<uint32_t>{1}));
  // Arguments are visible, total, selected, inactive and minimal-data counts. A zero count leaves
  // out its parenthesised part.
  EXPECT_EQ(StatusLineText(1, 3, 0, 0, 0), "Viewing 1 of 3 records");
  EXPECT_EQ(StatusLineText(2, 3, 2, 4, 5),
            "Viewing 2 of 3 records (2 selected) (excluding 4 inactive users) (excluding 5 users "
            "with minimal data in range)");
  // Clear unsets every index, so no record is visible even without hiding.
  found.Clear();
  EXPECT_EQ(found.Count(), 0u);
  EXPECT_TRUE(VisibleIndices(list, found, {}).empty());
}

TEST(RecordListDocument, PathTimeLoginAndDay) {
  testsupport::ScopedTimeZone zone("UTC");
  // A trailing " -t <seconds>" is split off the path into reportTime.
  DocumentPath d = ParseDocumentPath("/srv/reports/JDoe.hsr -t 1710460800");
  EXPECT_EQ(d.path, "/srv/reports/JDoe.hsr");
  ASSERT_TRUE(d.reportTime);
  EXPECT_EQ(*d.reportTime, 1710460800);  // 2024-03-15 00:00 UTC
  // A path ending in ChooseReportToView yields an empty path.
  EXPECT_EQ(ParseDocumentPath("Z:\\ChooseReportToView").path, "");
  EXPECT_FALSE(ParseDocumentPath("a.hsr").reportTime);
  // A "-t" inside a folder name is part of the path.
  DocumentPath inFolder = ParseDocumentPath("/tmp/my-tests/jdoe.hsr -t 1700000000");
  // Only the trailing option counts: the "-t" in "my-tests" stays part of the path.
  EXPECT_EQ(inFolder.path, "/tmp/my-tests/jdoe.hsr");
  EXPECT_EQ(inFolder.reportTime, std::optional<int64_t>(1700000000));
  DocumentPath noTime = ParseDocumentPath("/tmp/my-tests/jdoe.hsr");
  EXPECT_EQ(noTime.path, "/tmp/my-tests/jdoe.hsr");
  EXPECT_FALSE(noTime.reportTime);
  EXPECT_EQ(LoginOfDocumentPath(d.path), "jdoe");
  EXPECT_EQ(LoginOfDocumentPath("C:\\Reports\\JDoe.hsr"), "jdoe");
  EXPECT_EQ(LoginOfDocumentPath("jdoe.hsr"), "");

  // Worked day: reportTime starts the day. +23 h is inside it, while +24 h is the next day. Logins
  // compare ignoring case, so "JDOE" matches and "amy" does not, giving rows {0, 3}.
  HsrRecordList list = List({{.number = 1, .login = "jdoe", .end = 1710460800 + 23 * 3600},
                             {.number = 2, .login = "jdoe", .end = 1710460800 + 24 * 3600},
                             {.number = 3, .login = "amy", .end = 1710460800 + 3600},
                             {.number = 4, .login = "JDOE", .end = 1710460800}});
  EXPECT_EQ(RecordsOfUserDay(list, "jdoe", *d.reportTime), (std::vector<size_t>{0, 3}));
  // Number text with leading zeros finds record 3 at index 2. An unknown number or non-numeric
  // text gives nullopt.
  EXPECT_EQ(RecordByNumberText(list, "00003"), std::optional<size_t>(2));
  EXPECT_EQ(RecordByNumberText(list, "7"), std::nullopt);
  EXPECT_EQ(RecordByNumberText(list, "x"), std::nullopt);
  // An empty path gives just the application name. Otherwise the file name after either separator
  // is put before it.
  EXPECT_EQ(WindowTitle(""), "Flockview");
  EXPECT_EQ(WindowTitle("/data/May.hsr"), "May.hsr - Flockview");
  EXPECT_EQ(WindowTitle("C:\\data\\May.hsr"), "May.hsr - Flockview");
}

}  // namespace
