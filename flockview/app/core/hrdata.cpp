#include "flockview/app/core/hrdata.h"

#include <algorithm>
#include <cstdio>

#include "common/fileutils.h"
#include "common/urlutil.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/usertable.h"
#include "platform/progress.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kHRNotIntegrationData = "File is not recognized as integration data";
const char* const kHRWrongFormat =
    "HR data file is either in wrong format or is inaccessible from the server";
const char* const kHROpenFailed = "!open";

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool ReadAll(const std::string& path, const char* mode, std::string& bytes) {
  std::FILE* f = common::LoggedOpen(path, mode);
  if (!f) return false;
  char buf[1 << 15];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  common::LoggedClose(f);
  return true;
}

}  // namespace

std::vector<std::string> CHRData::SplitLine(std::string_view line) {
  std::vector<std::string> fields = SplitQuoted(line, kMaxFields);
  for (std::string& f : fields) f = std::string(Trim(f));
  return fields;
}

bool CHRData::IsHeaderLine(std::string_view line) {
  if (line.size() < 5) return false;
  static const char kPrefix[] = "pkey=";
  for (size_t i = 0; i < 5; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

std::vector<std::string> CHRData::HeaderCells(std::string_view line) {
  std::string compact;
  for (char c : line)
    if (c != ' ') compact += c;
  return SplitQuoted(compact, kMaxFields);
}

void CHRData::ReadText(std::string_view bytes, CUserTable& table, const UserTableConfig& config,
                       const std::function<void()>& beforeFirstRow, platform::UserInteraction& ui) {
  table.SetHeader(CUserTable::BuiltInHeader());
  const int range = std::max(1, config.progressRange);
  if (config.progress) config.progress->Stage("Loading User Database", range);
  else ui.ProgressRange(0, range);
  bool first = true;
  bool rowsStarted = false;
  int rowsAdded = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line holds at most 999 characters; the rest of a longer line is dropped, so it cannot
    // turn into a user of its own.
    if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);
    if (line.size() < 2) continue;
    if (first) {
      first = false;
      if (IsHeaderLine(line)) {
        table.SetHeader(HeaderCells(line));
        continue;
      }
    }
    std::vector<std::string> fields = SplitLine(line);
    if (fields.empty() || fields[0].empty()) continue;  // no login, no user
    if (!rowsStarted) {
      rowsStarted = true;
      if (beforeFirstRow) beforeFirstRow();
    }
    table.AddRow(fields, config.blankValue, config.dataFolder);
    const int pos = std::min(++rowsAdded, range);
    if (config.progress) config.progress->Set(pos);
    else ui.ProgressPos(pos);
  }
}

std::string CHRData::Read(const UserTableConfig& config, CUserTable& table,
                          const std::function<void()>& beforeFirstRow,
                          platform::UserInteraction& ui) {
  std::string path;
  bool downloaded = false;
  if (common::IsWebAddress(config.hrLocation)) {
    path = config.downloadFolder + "/HRDataLocal." + (config.hrEncoded ? "dat" : "txt");
    std::string error = config.download ? config.download(config.hrLocation, path, config.hrEncoded)
                                        : std::string("no downloader");
    if (!error.empty()) {
      common::DeleteFile(path);
      ui.Message("Error accessing HR data file online [" + error + "].", "Error",
                 platform::Buttons::Ok, platform::Icon::Error);
      return error;
    }
    downloaded = true;
  } else {
    path = platform::ToNativePath(config.hrLocation);
  }

  std::string bytes;
  if (!ReadAll(path, config.hrEncoded ? "rb" : "rt", bytes)) return kHROpenFailed;

  if (config.hrEncoded) {
    // The scrambled variant is the product family's own; this build reads plain files only.
    if (downloaded) common::DeleteFile(path);
    ui.Message(kHRNotIntegrationData, "Error", platform::Buttons::Ok, platform::Icon::Error);
    return kHRNotIntegrationData;
  }
  if (downloaded && (bytes.empty() || bytes.substr(0, 255).find(',') == std::string::npos)) {
    ui.Message(kHRWrongFormat, "Error", platform::Buttons::Ok, platform::Icon::Error);
    return kHRWrongFormat;
  }
  ReadText(bytes, table, config, beforeFirstRow, ui);
  return {};
}

}  // namespace flockview
