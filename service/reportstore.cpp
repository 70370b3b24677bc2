/*
 * Keeps submitted report batches as files that move between per-organisation waiting, sending and
 * delivered folders. Submit writes each batch under a fresh name into waiting. ClaimWaiting moves
 * every waiting batch into a new sending/<id> folder and joins their bytes; the caller then calls
 * Confirm to move them to delivered, or Release to put them back. Recover sweeps every
 * organisation and returns whatever is still in sending to waiting. Name making and folder moves
 * run under mutex_; Submit's write runs after the lock is dropped.
 */
#include "service/reportstore.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/folderlist.h"
#include "service/safefile.h"

namespace fs = std::filesystem;

namespace service {

ReportStore::ReportStore(std::string root) : root_(std::move(root)) {}

std::string ReportStore::OrgFolder(const std::string& org) const { return root_ + "/" + org; }

// Zero-padded microseconds, then the per-store counter, then the process id: two names from one
// store differ even within the same microsecond. Callers must hold mutex_, since counter_ has no
// other guard.
std::string ReportStore::NewName(const char* suffix) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  char name[96];
  std::snprintf(name, sizeof name, "%017lld-%08u-%d%s", static_cast<long long>(micros), counter_++,
                static_cast<int>(getpid()), suffix);
  return name;
}

bool ReportStore::CheckReportLines(const std::string& text, std::string* normalised,
                                   std::string& error) {
  std::string out;
  size_t pos = 0;
  int lineNumber = 0;
  // Blank lines still count, so the line number in an error matches the submitted text.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string where = "report line " + std::to_string(lineNumber);
    if (line.size() < 3 || line[0] < 'A' || line[0] > 'Z' || line[1] < 'A' || line[1] > 'Z') {
      error = where + " does not start with a field code";
      return false;
    }
    if (line.find('\xFF') == std::string::npos) {
      error = where + " has no field end";
      return false;
    }
    if (line.find('\0') != std::string::npos || line.find('\r') != std::string::npos) {
      error = where + " holds a control character";
      return false;
    }
    out += line;
    out += '\n';
  }
  // A text made only of blank lines is refused.
  if (out.empty()) {
    error = "no report lines";
    return false;
  }
  // A null pointer checks without keeping the result.
  if (normalised) *normalised = std::move(out);
  return true;
}

std::string ReportStore::Submit(const std::string& org, const std::string& lines) {
  std::error_code ec;
  std::string folder = OrgFolder(org) + "/waiting";
  // This also creates the organisation's folder on its first submission.
  fs::create_directories(folder, ec);
  if (ec) return "cannot create " + folder + ": " + ec.message();
  std::string name;
  {
    // Only name making is locked; the file write runs outside the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    name = NewName(".hsr");
  }
  return WriteFileAtomically(folder + "/" + name, lines);
}

std::vector<std::string> ReportStore::Waiting(const std::string& org) const {
  std::vector<std::string> names;
  for (const std::string& name : common::ListFolder(OrgFolder(org) + "/waiting").FileNames())
    if (!IsTemporaryName(name)) names.push_back(name);
  return names;
}

ReportStore::Claim ReportStore::ClaimWaiting(const std::string& org, std::string& error) {
  Claim claim;
  claim.org = org;
  // The lock covers listing and moving, so two downloads cannot claim the same batch.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names = Waiting(org);
  if (names.empty()) return claim;
  std::string id = NewName("");
  std::string sending = OrgFolder(org) + "/sending/" + id;
  std::error_code ec;
  fs::create_directories(sending, ec);
  if (ec) {
    error = "cannot create " + sending + ": " + ec.message();
    return claim;
  }
  claim.id = id;
  std::string waiting = OrgFolder(org) + "/waiting/";
  for (const std::string& name : names) {
    fs::rename(waiting + name, sending + "/" + name, ec);
    if (ec) break;
    // A name is recorded right after its move, so the rollback below moves back exactly the files
    // that left waiting.
    claim.files.push_back(name);
    std::string bytes;
    if (!ReadWholeFile(sending + "/" + name, bytes)) {
      // A failed read is turned into an error code so that it takes the same rollback path as a
      // failed move.
      ec = std::make_error_code(std::errc::io_error);
      break;
    }
    claim.body += bytes;
  }
  if (ec) {
    error = "cannot read the waiting reports of " + org + ": " + ec.message();
    for (const std::string& name : claim.files) {
      std::error_code ignored;
      fs::rename(sending + "/" + name, waiting + name, ignored);
    }
    std::error_code ignored;
    fs::remove(sending, ignored);
    // An empty id makes the caller treat this like nothing waiting, while error tells it why.
    return Claim{org, {}, {}, {}};
  }
  return claim;
}

void ReportStore::Confirm(const Claim& claim) {
  if (claim.id.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string sending = OrgFolder(claim.org) + "/sending/" + claim.id;
  std::string delivered = OrgFolder(claim.org) + "/delivered";
  std::error_code ec;
  fs::create_directories(delivered, ec);
  for (const std::string& name : claim.files) {
    // Each rename overwrites ec; a file that fails to move keeps the folder non-empty.
    fs::rename(sending + "/" + name, delivered + "/" + name, ec);
  }
  fs::remove(sending, ec);  // only when empty: a batch that could not move stays for Recover
}

void ReportStore::Release(const Claim& claim) {
  if (claim.id.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string sending = OrgFolder(claim.org) + "/sending/" + claim.id;
  std::string waiting = OrgFolder(claim.org) + "/waiting/";
  std::error_code ec;
  for (const std::string& name : claim.files) fs::rename(sending + "/" + name, waiting + name, ec);
  fs::remove(sending, ec);
}

int ReportStore::Recover() {
  std::lock_guard<std::mutex> lock(mutex_);
  int moved = 0;
  std::error_code ec;
  // Every entry under the root is taken as an organisation; errors inside one organisation go to
  // inner and do not stop the outer loop.
  for (fs::directory_iterator org(root_, ec), end; !ec && org != end; org.increment(ec)) {
    fs::path sending = org->path() / "sending";
    fs::path waiting = org->path() / "waiting";
    std::error_code inner;
    if (!fs::is_directory(sending, inner)) continue;
    fs::create_directories(waiting, inner);
    for (fs::directory_iterator claim(sending, inner), done; !inner && claim != done;
         claim.increment(inner)) {
      std::error_code step;
      for (fs::directory_iterator file(claim->path(), step), last; !step && file != last;
           file.increment(step)) {
        std::string name = file->path().filename().string();
        // Temporary files stay where they are, which keeps their claim folder from being removed.
        if (IsTemporaryName(name)) continue;
        std::error_code mv;
        fs::rename(file->path(), waiting / name, mv);
        if (!mv) ++moved;
      }
    }
    // Claim folders are collected first and removed afterwards; fs::remove deletes a folder only
    // when it is empty, so one still holding files stays.
    std::vector<fs::path> claims;
    for (fs::directory_iterator claim(sending, inner), done; !inner && claim != done;
         claim.increment(inner)) {
      claims.push_back(claim->path());
    }
    for (const fs::path& p : claims) fs::remove(p, inner);
  }
  return moved;
}

}  // namespace service
