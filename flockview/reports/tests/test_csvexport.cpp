/*
 * Checks the CSV export of report records: titles against values, the desktop-risk percentage, HR
 * columns from the linked user row, the Export command's messages and selection, cells that could
 * start a formula, and the export dialog's starting folder and name. Helpers turn the header and a
 * record line into a title-to-value map, so checks name columns instead of counting positions.
 */
#include "flockview/reports/core/csvexport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "flockview/app/core/usertable.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

namespace flockview {
namespace {

namespace fs = std::filesystem;

// The file's final newline yields no empty last line, so line counts equal record lines plus the
// header.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits a CSV line, keeping the quotes of quoted fields.
std::vector<std::string> Split(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field. A doubled quote toggles twice
  // and leaves the quoting state unchanged: "\"a,b\",c" splits into "\"a,b\"" and "c".
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::map<std::string, std::string> Row(const std::string& header, const std::string& line) {
  std::vector<std::string> titles = Split(header), values = Split(line);
  // A count mismatch is reported, but the map is still built from the shorter list.
  EXPECT_EQ(titles.size(), values.size());
  std::map<std::string, std::string> row;
  for (size_t i = 0; i < titles.size() && i < values.size(); ++i) row[titles[i]] = values[i];
  return row;
}

std::unique_ptr<CHSRRecord> Record(int number, const std::string& login) {
  auto r = std::make_unique<CHSRRecord>();
  r->recordNumber = number;
  r->SetNetworkLogin(login);
  return r;
}

TEST(CsvExport, ValuesFollowTheirTitles) {
  HsrRecordList records;
  records.push_back(Record(12, "ann"));
  CHSRRecord& r = *records[0];
  r.SetDepartment("Sales, East");
  r.EditUsage().desktopRisk = 0.456f;
  r.reportStatus = kMonitoring;
  r.EditUsage().activeHours = 2.345f;
  r.EditUsage().touchCount = 6;
  r.EditUsage().touchThird = 7;
  r.SetComments("said \"ouch\"");
  r.EditSurvey().bodyAreas[28] = true;  // Head
  const std::string line = CCsvExport::RecordLine(r, {}, false);
  const std::string header = CCsvExport::HeaderLine({}, false);
  ASSERT_EQ(header.back(), '\n');
  ASSERT_EQ(line.back(), '\n');
  std::map<std::string, std::string> row =
      Row(header.substr(0, header.size() - 1), line.substr(0, line.size() - 1));
  EXPECT_EQ(row["Record ID"], "12");
  EXPECT_EQ(row["Department"], "\"Sales, East\"");
  // 0.456 gives 45: the percentage is truncated, not rounded to 46.
  EXPECT_EQ(row["Desktop Risk"], "45");
  EXPECT_EQ(row["Report Status"], "3");
  EXPECT_EQ(row["Active Time (h)"], "2.35");
  EXPECT_EQ(row["TouchCnt"], "6");
  EXPECT_EQ(row["TouchThird"], "7");
  EXPECT_EQ(row["Head"], "1");
  EXPECT_EQ(row["Neck"], "0");
  // The inner quotes are doubled and the whole cell is quoted.
  EXPECT_EQ(row["Comments"], "\"said \"\"ouch\"\"\"");
  EXPECT_EQ(row["WorkRestrictionLength"], "24.00");
  EXPECT_EQ(Split(header.substr(0, header.size() - 1)).back(), "EndOfDayMins");
}

TEST(CsvExport, DesktopRiskIsTruncatedFromTheStoredDecimals) {
  // The risk is kept as a float read from a text such as "0.2900"; the percentage is taken from the
  // written decimals, so a float just below 0.29 still gives 29.
  const std::string header = CCsvExport::HeaderLine({}, false);
  const struct {
    const char* stored;
    const char* percent;
  } cases[] = {{"0.4560", "45"}, {"0.2900", "29"}, {"0.5300", "53"}, {"0.7000", "70"},
               {"1.0500", "105"}, {"0.6999", "69"}, {"0.009999", "0"}, {"-0.5900", "-59"}};
  for (const auto& c : cases) {
    CHSRRecord r;
    r.EditUsage().desktopRisk = std::stof(c.stored);
    const std::string line = CCsvExport::RecordLine(r, {}, false);
    std::map<std::string, std::string> row =
        Row(header.substr(0, header.size() - 1), line.substr(0, line.size() - 1));
    EXPECT_EQ(row["Desktop Risk"], c.percent) << c.stored;
  }
}

TEST(CsvExport, HRColumnsComeFromTheUserRow) {
  const std::vector<std::string> hr = {"PKey=Login", "Name", "Key=Department"};
  HsrRecordList records;
  records.push_back(Record(1, "ann"));
  records.push_back(Record(2, "bob"));  // no user row: empty HR values keep the columns in line
  auto row = std::make_shared<CUserRow>("ann");
  row->SetColumn(1, "2024-03-01");
  row->SetColumn(2, "Ann Lee");
  row->SetColumn(3, "Sales, East");
  records[0]->userRow = row;
  const std::string path = testsupport::MakeTempDir("csv") + "/out.csv";
  ASSERT_EQ(CCsvExport::WriteFile(path, records, hr), "");
  std::vector<std::string> lines = Lines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 3u);
  // "PKey=Login" becomes HR-Login and is followed by LastUsage (user-row column 1). User-row
  // columns 2 and 3 feed HR-Name and HR-Department. The record's own Name comes after them as the
  // quoted empty "".
  EXPECT_EQ(lines[0].rfind("Record ID,HR-Login,LastUsage,HR-Name,HR-Department,Name,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("1,ann,2024-03-01,Ann Lee,\"Sales, East\",\"\",", 0), 0u);
  // Without a user row, the HR cells are written bare and empty, so the row still has the header's
  // field count.
  EXPECT_EQ(lines[2].rfind("2,,,,,\"\",", 0), 0u);
  EXPECT_EQ(Split(lines[0]).size(), Split(lines[2]).size());
}

TEST(CsvExport, ExportCommandMessagesAndSelection) {
  platform::ScriptedUserInteraction ui;
  HsrRecordList records;
  records.push_back(Record(1, "ann"));
  records.push_back(Record(2, "bob"));
  const std::string dir = testsupport::MakeTempDir("csv");

  // With the first argument false, the command stops with the no-database message and writes no
  // file.
  EXPECT_FALSE(CCsvExport::Export(false, dir + "/a.csv", records, {}, false, {}, ui));
  EXPECT_EQ(ui.messages.back().text,
            "There is no open database. First open the database you wish to export.");
  EXPECT_EQ(ui.messages.back().caption, "No open database");
  EXPECT_FALSE(fs::exists(dir + "/a.csv"));

  // Selected rows only, none selected: a file without any line.
  EXPECT_TRUE(CCsvExport::Export(true, dir + "/none.csv", records, {}, true,
                                 [](const CHSRRecord&) { return false; }, ui));
  // Nothing selected gives an empty file with no header line at all, yet the export still reports
  // success.
  EXPECT_EQ(testsupport::ReadFile(dir + "/none.csv"), "");
  EXPECT_EQ(ui.messages.back().text, "Database exported as '" + dir + "/none.csv'.");
  EXPECT_EQ(ui.messages.back().caption, "Export complete.");

  EXPECT_TRUE(CCsvExport::Export(true, dir + "/bob.csv", records, {}, true,
                                 [](const CHSRRecord& r) { return r.NetworkLogin() == "bob"; }, ui));
  std::vector<std::string> lines = Lines(testsupport::ReadFile(dir + "/bob.csv"));
  ASSERT_EQ(lines.size(), 2u);
  // One selected record gives the header plus that record's line, starting with its Record ID 2.
  EXPECT_EQ(lines[1].rfind("2,", 0), 0u);

  EXPECT_FALSE(CCsvExport::Export(true, dir + "/missing/folder/x.csv", records, {}, false, {}, ui));
  EXPECT_EQ(ui.messages.back().text, "Could not write to the specified file (no such file or folder)");
  EXPECT_EQ(ui.messages.back().caption, "Export failed");
  fs::create_directories(dir + "/folder.csv");
  EXPECT_FALSE(CCsvExport::Export(true, dir + "/folder.csv", records, {}, false, {}, ui));
  // A path naming a folder and a path in a missing folder each get their own reason in brackets.
  EXPECT_EQ(ui.messages.back().text, "Could not write to the specified file (is a folder)");
}

TEST(CsvExport, TypedTextNeverStartsAFormula) {
  const struct {
    const char* typed;
    const char* cell;
  } cases[] = {
      {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
      {"+SUM(A1:A2)", "\"'+SUM(A1:A2)\""},
      {"-2+3", "\"'-2+3\""},
      {"@here", "\"'@here\""},
      {"\tindented", "\"'\tindented\""},
      {"\rreturn", "\"'\rreturn\""},
      {"-12.5", "\"-12.5\""},  // a number stays a number
      {"+3e4", "\"+3e4\""},
      {"a=b", "\"a=b\""},
      {"", "\"\""},
  };
  const std::string header = CCsvExport::HeaderLine({}, false);
  for (const auto& c : cases) {
    CHSRRecord r;
    r.SetComments(c.typed);
    r.SetName(c.typed);
    const std::string line = CCsvExport::RecordLine(r, {}, false);
    std::map<std::string, std::string> row =
        Row(header.substr(0, header.size() - 1), line.substr(0, line.size() - 1));
    EXPECT_EQ(row["Comments"], c.cell) << c.typed;
    EXPECT_EQ(row["Name"], c.cell) << c.typed;
  }
  // HR values (written bare) get the same treatment; numbers stay numbers.
  HsrRecordList records;
  records.push_back(Record(1, "ann"));
  auto user = std::make_shared<CUserRow>("ann");
  user->SetColumn(2, "=HYPERLINK(\"x\")");
  user->SetColumn(3, "-40");
  records[0]->userRow = user;
  const std::string path = testsupport::MakeTempDir("csv") + "/hr.csv";
  ASSERT_EQ(CCsvExport::WriteFile(path, records, {"PKey=Login", "Name", "Key=Shift"}), "");
  std::vector<std::string> lines = Lines(testsupport::ReadFile(path));
  ASSERT_EQ(lines.size(), 2u);
  // HR values are written bare, so the inner quotes stay single while the apostrophe is still
  // added. User column 2 feeds Name, column 3 feeds Shift, and the empty cell between is
  // LastUsage.
  EXPECT_EQ(lines[1].rfind("1,ann,,'=HYPERLINK(\"x\"),-40,", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace flockview

TEST(CsvExportDialog, StartsInAnExistingFolderWithTheDatabasesName) {
  const std::string remembered = testsupport::MakeTempDir("exportfolder");
  const std::string docs = "/home/officer/Documents";
  struct Case {
    const char* what;
    std::string rememberedFolder, database, folder, name;
  } cases[] = {
      {"remembered folder", remembered, "/w/Data From 11-13-2026 to 12-12-2026-DEMO.hsr", remembered,
       "Data From 11-13-2026 to 12-12-2026-DEMO.csv"},
      {"nothing remembered", "", "/srv/reports/Master Database.hsr", docs, "Master Database.csv"},
      // The program folder that used to be offered, when it does not exist.
      {"remembered folder gone", remembered + "/ProgramFiles/Tenvora", "/w/team.hsr", docs, "team.csv"},
      {"a file, not a folder", remembered + "/team.hsr", "team", docs, "team.csv"},
      {"no database name", "", "", docs, "Flockview Export.csv"},
  };
  // A real file is placed here so the "a file, not a folder" case has an existing path that is not
  // a folder.
  ASSERT_TRUE(testsupport::WriteFile(remembered + "/team.hsr", "x"));
  for (const Case& c : cases) {
    // The remembered folder is used only when it exists as a folder; otherwise the documents
    // folder is used. The name is the database's file name with ".csv" in place of its extension,
    // so "team" gives "team.csv" and an empty name gives "Flockview Export.csv".
    const flockview::CCsvExport::DialogStart start = flockview::CCsvExport::ExportDialogStart(c.rememberedFolder, docs, c.database);
    EXPECT_EQ(start.folder, c.folder) << c.what;
    EXPECT_EQ(start.name, c.name) << c.what;
  }
}
