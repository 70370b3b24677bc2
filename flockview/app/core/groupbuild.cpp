#include "flockview/app/core/groupbuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>
#include <unordered_map>

#include "common/asciistring.h"
#include "common/folderlist.h"
#include "common/fileutils.h"
#include "platform/safewrite.h"
#include "common/localcalendar.h"
#include "common/settingsstore.h"
#include "common/urlutil.h"
#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/app/core/democompany.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "flockview/reports/core/recordwriter.h"
#include "flockview/reports/core/reportsync.h"
#include "platform/userinteraction.h"
#include "platform/winpath.h"

namespace flockview {

const char* const kLoadFailed = "loadfailed";
const char* const kDemoLibraryName = "demouserlib.txt";

namespace {

constexpr const char* kPeriodFilePrefix = "Data From ";
constexpr const char* kCannotCreate =
    "Unable to create database file! Contact Tenvora support for assistance.";
// Files of a period read together by the reader threads; bounds the memory a build holds.
constexpr size_t kChunk = 64;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool ModifiedTime(const std::string& path, int64_t* mtime) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *mtime = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool IsPeriodFileName(const std::string& name) {
  return name.rfind(kPeriodFilePrefix, 0) == 0 && EndsWith(name, ".hsr");
}

// One user data file queued for reading.
struct Job {
  std::string path;
  std::string login;
  std::shared_ptr<CUserRow> row;  // null when the user has no HR row
  int filePosition = 0;           // the progress bar's position of this file
  PeriodReadResult result;
};

}  // namespace

CGroupBuild::CGroupBuild(CAppConfig& config, platform::UserInteraction& ui)
    : config_(config), ui_(ui), users_(std::make_unique<CUserTable>()) {}

CGroupBuild::~CGroupBuild() = default;

BuildPeriod CGroupBuild::DefaultPeriod(int64_t now, int days) {
  if (days < 1) days = 1;
  BuildPeriod period;
  period.to = common::LocalMidnight(now - 86400);
  period.from = common::AddLocalDays(period.to, -(days - 1));
  return period;
}

std::string CGroupBuild::PeriodFilePath(const BuildPeriod& period) {
  return config_.WorkFolder() + "/" + kPeriodFilePrefix + common::FormatLocal(period.from, "%m-%d-%Y") +
         " to " + common::FormatLocal(period.to, "%m-%d-%Y") + (config_.IsDemo() ? "-DEMO" : "") + ".hsr";
}

void CGroupBuild::Reset() { users_->Reset(); }

bool CGroupBuild::LoadUserTable() {
  if (users_->IsLoaded()) return true;
  ui_.ProgressText("Loading User Database");
  common::SettingsStore& store = config_.Store();
  UserTableConfig tc;
  tc.demo = config_.IsDemo();
  if (tc.demo) {
    if (hooks_.prepareDemo) {
      hooks_.prepareDemo();
    } else {
      CDemoCompany demo(config_, ui_);
      demo.clearWorkFolder = [this] { ClearWorkFolder(); };
      demo.Prepare();
    }
    tc.hrLocation = config_.WorkFolder() + "/" + kDemoLibraryName;
  } else {
    tc.hrLocation = config_.HRDataFile();
    tc.hrEncoded = store.MachineReadNumber("Tenvora", "HRDataFileEncoded", 0) != 0;
    tc.rightsFile = store.MachineReadString("Tenvora", "UMAccessFile", "");
  }
  tc.dataFolder = config_.DataFolder();
  tc.downloadFolder = config_.WorkFolder();
  tc.blankValue = store.MachineReadString("Reports", "BlankValue", "---");
  tc.progressRange = store.ReadNumber(platform::Hive::CurrentUser, kGeneralSetupKey,
                                      "LastHRDataRecCount", 1000);
  UserTableLoadResult loaded = users_->Load(tc, ui_);
  return loaded.ok;
}

bool CGroupBuild::CanReuse(const std::string& periodFile) {
  bool failed = false;
  if (common::FileSize(periodFile, &failed) < 5 || failed) return false;
  if (config_.IsDemo()) return true;  // demo mode has no rights file
  common::SettingsStore& store = config_.Store();
  const std::string rights = CAccessRights::Location(
      store.MachineReadString("Tenvora", "UMAccessFile", ""), config_.HRDataFile());
  if (rights.empty()) return true;
  if (common::IsWebAddress(rights)) return false;  // a downloaded rights file may have changed
  int64_t periodTime = 0, rightsTime = 0;
  if (!ModifiedTime(periodFile, &periodTime)) return false;
  if (!ModifiedTime(platform::ToNativePath(rights), &rightsTime)) {
    ui_.Message("Warning. Flockview could not access UMAccess file: " + rights, "Error",
                platform::Buttons::Ok, platform::Icon::Warning);
    return true;  // compared as if it were very old
  }
  return periodTime >= rightsTime;
}

void CGroupBuild::LoadReports(const BuildPeriod& period) {
  reports_.clear();
  CReportSync sync(config_, ui_);
  reportsMerged_ = !sync.FilingLocation(false).empty() && config_.ReportsEnabled();
  if (!reportsMerged_) return;
  if (hooks_.synchronise) {
    hooks_.synchronise();
  } else {
    sync.Synchronise(false);
  }
  const std::string master = config_.MasterDatabaseFile();
  if (!common::FileExists(master)) return;  // nothing was ever synchronised
  HsrLoadOptions options;
  options.from = static_cast<int32_t>(period.from);
  options.to = static_cast<int32_t>(common::AddLocalDays(period.to, 1));
  options.showProgress = false;
  CHSRDatabase::Load(master, reports_, options, ui_);
}

std::string CGroupBuild::BuildDefaultPeriod(int64_t now) {
  ui_.ProgressText("Building Database");
  BuildPeriod period = DefaultPeriod(now, config_.DefaultSearchPeriod());
  databasePath_ = Build(period.from, period.to, false);
  return databasePath_;
}

std::string CGroupBuild::Build(int64_t from, int64_t to, bool force) {
  filesRead_ = 0;
  ui_.ProgressText("Loading User Database");
  if (!LoadUserTable()) {
    databasePath_ = kLoadFailed;
    return databasePath_;
  }
  ui_.ProgressText("Optimizing Database");
  ui_.ProgressOpen("Optimizing Database");
  BuildPeriod period;
  period.from = common::LocalMidnight(from);
  period.to = common::LocalMidnight(to);
  const std::string path = PeriodFilePath(period);
  if (!force && common::FileExists(path) && CanReuse(path)) {
    ui_.ProgressClose();
    databasePath_ = path;
    return path;
  }
  std::string result = WritePeriodFile(period, path);
  ui_.ProgressClose();
  databasePath_ = result;
  return result;
}

std::string CGroupBuild::WritePeriodFile(const BuildPeriod& period, const std::string& path) {
  common::SettingsStore& store = config_.Store();
  std::string tempPath;
  int error = 0;
  FILE* file = common::OpenReplacement(path, &tempPath, &error);
  auto cannotCreate = [&](int why) {
    ui_.Message(std::string(kCannotCreate) + "\n\n" + path + ": " + platform::ErrnoWords(why), "Error",
                platform::Buttons::Ok, platform::Icon::Error);
  };
  if (!file) {
    cannotCreate(error);
    return {};
  }

  // HR columns that give the identity.
  auto column = [this](const char* name, const char* alternative) {
    int index = users_->ColumnIndex(name);
    if (index < 0 && alternative) index = users_->ColumnIndex(alternative);
    return index;
  };
  const int emailColumn = column("email", "emailaddress");
  const int nameColumn = column("name", "fullname");
  const int idColumn = column("employeeid", nullptr);
  const int departmentColumn = column("department", nullptr);
  const int locationColumn = column("location", nullptr);

  LoadReports(period);
  // Submitted reports by login (lower case), in list order; merged reports leave the list.
  std::unordered_map<std::string, std::vector<size_t>> submitted;
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i]->surveyIncluded == 0) submitted[common::AsciiLower(reports_[i]->networkLogin)].push_back(i);
  }

  const bool ignoreInactive = config_.ReadNumber("IgnoreInactiveUsers", 1) != 0;
  const int inactiveDays = config_.ReadNumber("IgnoreInactiveUsersThresholdDays", 120);
  const bool ignoreRelInactive = config_.ReadNumber("IgnoreRelInactive", 1) != 0;
  const int relDays = config_.ReadNumber("IgnoreRelInactiveDays", 5);
  const int relMins = config_.ReadNumber("IgnoreRelInactiveMins", 5);
  inactiveSkipped_ = usersOmitted_ = filesCounted_ = usersWritten_ = 0;

  std::string organization = store.MachineReadString("Tenvora", "OrganizationName", "");
  if (organization.empty()) organization = store.MachineReadString("Tenvora", "VendorName", "");
  if (organization.empty()) organization = "Individual Copy";

  ui_.ProgressText("Processing User Data Files");
  ui_.ProgressRange(0, store.ReadNumber(platform::Hive::CurrentUser, kGeneralSetupKey,
                                        "LastTIDFileCount", 1000));

  // The files that qualify, in folder order.
  const std::string folder = config_.DataFolder();
  const int64_t now = clock ? clock : static_cast<int64_t>(std::time(nullptr));
  std::vector<Job> jobs;
  int usersCounted = 0;
  for (const std::string& name : common::ListFolder(folder).FileNames()) {
    if (!common::EndsWithNoCase(name, ".tid")) continue;
    const std::string filePath = folder + "/" + name;
    int64_t mtime = 0;
    if (!ModifiedTime(filePath, &mtime)) continue;
    if (ignoreInactive && (now - mtime) / 86400 >= inactiveDays) {
      ++inactiveSkipped_;
      continue;
    }
    ++filesCounted_;
    std::optional<std::string> login = LoginOfDataFile(name);
    if (!login) continue;
    std::shared_ptr<CUserRow> row = users_->FindRow(*login);
    const CAccessRights* rights = users_->Rights();
    const bool visible = row ? row->visible : (rights && rights->unknownVisible);
    if (!visible) continue;
    Job job;
    job.path = filePath;
    job.login = *login;
    job.row = std::move(row);
    job.filePosition = filesCounted_;
    jobs.push_back(std::move(job));
  }

  // Read the files chunk by chunk on every core, then write their records in order.
  int threadCount = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  threadCount = std::max(1, std::min(threadCount, 16));
  std::vector<std::unique_ptr<CPeriodReader>> readers;
  for (int i = 0; i < threadCount; ++i) readers.push_back(std::make_unique<CPeriodReader>(period));
  CRecordWriter writer;
  writer.AttachFile(file);
  const int daysInPeriod = period.Days();
  bool cancelled = false;

  for (size_t start = 0; start < jobs.size() && !cancelled; start += kChunk) {
    const size_t end = std::min(jobs.size(), start + kChunk);
    std::atomic<size_t> next{start};
    auto work = [&](CPeriodReader* reader) {
      for (size_t i = next++; i < end; i = next++) jobs[i].result = reader->Read(jobs[i].path);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threadCount && static_cast<size_t>(t) < end - start; ++t)
      helpers.emplace_back(work, readers[t].get());
    work(readers[0].get());
    for (std::thread& h : helpers) h.join();
    filesRead_ += static_cast<int>(end - start);

    for (size_t i = start; i < end; ++i) {
      Job& job = jobs[i];
      ui_.ProgressPos(job.filePosition);
      if (++usersCounted % 100 == 0) {
        ui_.ProgressText("Building Database: " + std::to_string(usersCounted) + " users processed");
      }
      const PeriodSummary& s = job.result.summary;
      if (ignoreRelInactive) {
        const int n = s.daysWithData;
        if (n == 0 || static_cast<double>(n) / daysInPeriod < relDays / 100.0 ||
            static_cast<int32_t>(s.workSecs) / n / 60 < relMins) {
          ++usersOmitted_;
          job.result = PeriodReadResult();
          continue;
        }
      }
      PeriodIdentity id;
      id.login = job.login;
      id.name = job.result.identity.name;
      id.employeeId = job.result.identity.employeeId;
      id.department = job.result.identity.department;
      id.location = job.result.identity.location;
      id.version = job.result.identity.version;
      id.organization = organization;
      auto fromHR = [&job](int index, std::string& value) {
        if (index < 0 || !job.row) return;
        const std::string& hr = job.row->Column(index);
        if (hr != kUnknownText) value = hr;
      };
      fromHR(emailColumn, id.email);
      fromHR(nameColumn, id.name);
      fromHR(idColumn, id.employeeId);
      fromHR(departmentColumn, id.department);
      fromHR(locationColumn, id.location);
      WritePeriodRecord(writer, s, id, daysInPeriod, period.to);

      // The user's submitted reports leave the list; the first one gives its survey.
      auto found = submitted.find(common::AsciiLower(job.login));
      if (found != submitted.end()) {
        bool first = true;
        for (size_t index : found->second) {
          if (first) {
            const CHSRRecord& r = *reports_[index];
            writer.WriteField(FieldCode("MX"), std::to_string(r.surveyIncluded));
            writer.WriteField(FieldCode("RE"), std::to_string(r.reason));
            writer.WriteInt(FieldCode("CP"), r.currentDiscomfort);
            writer.WriteInt(FieldCode("NP"), r.normalDiscomfort);
            writer.WriteInt(FieldCode("PF"), r.discomfortFrequency);
            writer.WriteInt(FieldCode("MV"), r.treatmentStatus);
            writer.WriteFlag(FieldCode("AI"), r.antiInflammatories);
            writer.WriteFlag(FieldCode("PK"), r.painKillers);
            writer.WriteFlag(FieldCode("WB"), r.wristBraces);
            writer.WriteFlag(FieldCode("CQ"), r.contactRequested);
            for (int a = 0; a < kBodyAreaCount; ++a) writer.WriteFlag(kBodyAreaCodes[a], r.bodyAreas[a]);
            writer.WriteText(FieldCode("OS"), r.otherSymptoms);
            writer.WriteText(FieldCode("CO"), r.comments);
            first = false;
          }
          reports_[index].reset();
        }
        submitted.erase(found);
      }
      writer.EndRecord();
      ++usersWritten_;
      job.result = PeriodReadResult();  // free the summary early
    }
    if (ui_.ProgressCancelled()) cancelled = true;
  }

  // Reports of users without a period record stay as they are.
  for (const std::unique_ptr<CHSRRecord>& report : reports_) {
    if (report) report->Write(writer);
  }
  reports_.clear();  // merged and written reports leave the list
  writer.Detach();

  if (cancelled) {
    common::AbandonReplacement(file, tempPath);
    return {};
  }
  if (writer.Failed() || std::ferror(file)) {
    error = errno ? errno : EIO;
    common::AbandonReplacement(file, tempPath);
    cannotCreate(error);
    return {};
  }
  if ((error = common::CommitReplacement(file, tempPath, path)) != 0) {
    cannotCreate(error);
    return {};
  }
  store.WriteNumber(platform::Hive::CurrentUser, kGeneralSetupKey, "LastTIDFileCount", filesCounted_);
  return path;
}

void CGroupBuild::CleanCache(bool refresh) {
  bool watchedExists = false;
  if (config_.CheckStatusReports() && hooks_.watchedReportPath) {
    CReportSync sync(config_, ui_);
    const std::string location = sync.FilingLocation(false);
    if (location.size() >= 3 && location.compare(0, 3, "*N:") == 0)
      watchedExists = common::FileExists(hooks_.watchedReportPath());
  }
  const std::string folder = config_.WorkFolder();
  const int64_t now = clock ? clock : static_cast<int64_t>(std::time(nullptr));
  for (const std::string& name : common::ListFolder(folder).FileNames()) {
    // The temporary file of a period file whose build was killed goes whatever its age.
    std::string target;
    if (platform::IsStaleTemporaryName(name, &target) && IsPeriodFileName(target)) {
      common::DeleteFile(folder + "/" + name, true);
      continue;
    }
    // Only period files: the work folder may be one the operator also keeps databases in.
    if (!IsPeriodFileName(name)) continue;
    const std::string path = folder + "/" + name;
    int64_t mtime = 0;
    if (!ModifiedTime(path, &mtime)) continue;
    const int64_t age = (now - mtime) / 86400;
    if (refresh || age > 14 || (watchedExists && age < 2)) common::DeleteFile(path, true);
  }
}

void CGroupBuild::ClearWorkFolder() {
  const std::string folder = config_.WorkFolder();
  // The demo company's data, keyboard and report files are named after the logins of its library.
  const std::string library = folder + "/" + kDemoLibraryName;
  std::ifstream in(library);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    const std::string login = line.substr(0, line.find(','));
    if (login.empty() || login.find('/') != std::string::npos || login == "." || login == "..") continue;
    for (const char* extension : {".tid", ".kuf", ".hsr"})
      common::DeleteFile(folder + "/" + login + extension, true);
  }
  in.close();
  common::DeleteFile(library, true);
  for (const char* copy : {"HRDataLocal.txt", "HRDataLocal.dat", "UMAccessLocal.txt", kReportDownloadName})
    common::DeleteFile(folder + "/" + copy, true);
  // Period files and the temporary files of builds that never finished (not one being written now).
  for (const std::string& name : common::ListFolder(folder).FileNames()) {
    std::string target;
    if (IsPeriodFileName(name) || (platform::IsStaleTemporaryName(name, &target) && IsPeriodFileName(target)))
      common::DeleteFile(folder + "/" + name, true);
  }
}

}  // namespace flockview
