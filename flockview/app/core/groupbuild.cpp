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

// Records messages instead of showing them: the notices of a build, shown by its caller afterwards.
// Questions take their default answer (Ok / Yes); the seam's progress calls are not used.
class NoticeCollector : public platform::UserInteraction {
 public:
  explicit NoticeCollector(std::vector<BuildNotice>& notices) : notices_(notices) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override {
    notices_.push_back({text, caption, icon});
    return buttons == platform::Buttons::Ok || buttons == platform::Buttons::OkCancel ? platform::Answer::Ok
                                                                                       : platform::Answer::Yes;
  }
  void ProgressOpen(const std::string&) override {}
  void ProgressText(const std::string&) override {}
  void ProgressRange(int, int) override {}
  void ProgressPos(int) override {}
  void ProgressClose() override {}
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  std::vector<BuildNotice>& notices_;
};

}  // namespace

// One user data file queued for reading.
struct CGroupBuild::FileJob {
  std::string path;
  std::string login;
  std::shared_ptr<CUserRow> row;  // null when the user has no HR row
  PeriodReadResult result;
};

// What every record of one build shares: the HR columns that give the identity and the organisation.
struct CGroupBuild::Identity {
  int email = -1, name = -1, id = -1, department = -1, location = -1;
  std::string organization;
};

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

bool CGroupBuild::LoadUserTable(platform::Progress& progress, platform::UserInteraction& talk,
                                platform::UserInteraction* asker) {
  if (users_->IsLoaded()) return true;
  progress.Stage("Loading User Database", 0);
  UserTableConfig tc;
  tc.demo = config_.IsDemo();
  if (tc.demo) {
    if (hooks_.prepareDemo) {
      hooks_.prepareDemo();
    } else {
      // Asked on the operator's thread only; a build off that thread keeps today's company.
      CDemoCompany demo(config_, asker ? *asker : talk);
      demo.clearWorkFolder = [this] { ClearWorkFolder(); };
      demo.useExisting = hooks_.useExistingDemo;
      if (!demo.useExisting && !asker) demo.useExisting = [](int) { return true; };
      demo.Prepare();
    }
    tc.hrLocation = config_.WorkFolder() + "/" + kDemoLibraryName;
  } else {
    tc.hrLocation = config_.HRDataFile();
    tc.hrEncoded = config_.HRDataFileEncoded();
    tc.rightsFile = config_.RightsFileSetting();
  }
  tc.dataFolder = config_.DataFolder();
  tc.downloadFolder = config_.WorkFolder();
  tc.blankValue = config_.BlankValue();
  tc.progressRange = config_.LastHRDataRecCount();
  tc.progress = &progress;
  UserTableLoadResult loaded = users_->Load(tc, talk);
  return loaded.ok;
}

bool CGroupBuild::CanReuse(const std::string& periodFile) {
  bool failed = false;
  if (common::FileSize(periodFile, &failed) < 5 || failed) return false;
  if (config_.IsDemo()) return true;  // demo mode has no rights file
  const std::string rights = CAccessRights::Location(config_.RightsFileSetting(), config_.HRDataFile());
  if (rights.empty()) return true;
  if (common::IsWebAddress(rights)) return false;  // a downloaded rights file may have changed
  int64_t periodTime = 0, rightsTime = 0;
  if (!ModifiedTime(periodFile, &periodTime)) return false;
  if (!ModifiedTime(platform::ToNativePath(rights), &rightsTime)) {
    notices_.push_back({"Warning. Flockview could not access UMAccess file: " + rights, "Error",
                        platform::Icon::Warning});
    return true;  // compared as if it were very old
  }
  return periodTime >= rightsTime;
}

void CGroupBuild::LoadReports(const BuildPeriod& period, platform::Progress& progress,
                              platform::UserInteraction& talk) {
  reports_.clear();
  CReportSync sync(config_, talk);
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
  options.progress = &progress;
  (void)CHSRDatabase::Load(master, reports_, options, talk);
}

std::string CGroupBuild::BuildDefaultPeriod(int64_t now) {
  BuildPeriod period = DefaultPeriod(now, config_.DefaultSearchPeriod());
  databasePath_ = Build(period.from, period.to, false);
  return databasePath_;
}

std::string CGroupBuild::Build(int64_t from, int64_t to, bool force) {
  platform::CancelToken cancel;
  platform::SeamProgressSink window(ui_, cancel);
  BuildOutcome outcome;
  {
    platform::Progress progress(&window, cancel);
    progress.Stage("Building Database", 0);
    outcome = RunAsking(from, to, force, progress, &ui_);
  }
  Conclude(outcome);
  return outcome.path;
}

void CGroupBuild::Conclude(const BuildOutcome& outcome) {
  for (const BuildNotice& n : outcome.notices) ui_.Message(n.text, n.caption, platform::Buttons::Ok, n.icon);
  if (outcome.filesCounted >= 0) config_.StoreLastTIDFileCount(outcome.filesCounted);
  databasePath_ = outcome.path;
}

BuildOutcome CGroupBuild::Run(int64_t from, int64_t to, bool force, platform::Progress& progress) {
  return RunAsking(from, to, force, progress, nullptr);
}

BuildOutcome CGroupBuild::RunAsking(int64_t from, int64_t to, bool force, platform::Progress& progress,
                                    platform::UserInteraction* asker) {
  BuildOutcome outcome;
  notices_.clear();
  filesRead_ = 0;
  NoticeCollector talk(notices_);
  if (!LoadUserTable(progress, talk, asker)) {
    outcome.path = kLoadFailed;
    outcome.notices = std::move(notices_);
    return outcome;
  }
  progress.Stage("Optimizing Database", 0);
  BuildPeriod period;
  period.from = common::LocalMidnight(from);
  period.to = common::LocalMidnight(to);
  const std::string path = PeriodFilePath(period);
  if (!force && common::FileExists(path) && CanReuse(path)) {
    outcome.path = path;
    outcome.reused = true;
  } else {
    outcome.path = WritePeriodFile(period, path, progress, talk);
    outcome.cancelled = progress.Cancelled() && outcome.path.empty();
    if (!outcome.path.empty()) outcome.filesCounted = filesCounted_;
  }
  outcome.notices = std::move(notices_);
  notices_.clear();
  return outcome;
}

// Step 1: the user data files that qualify, in folder order: not inactive, named like a login, and
// of a user the rights show.
std::vector<CGroupBuild::FileJob> CGroupBuild::QualifyingFiles() {
  const bool ignoreInactive = config_.ReadNumber("IgnoreInactiveUsers", 1) != 0;
  const int inactiveDays = config_.ReadNumber("IgnoreInactiveUsersThresholdDays", 120);
  const std::string folder = config_.DataFolder();
  const int64_t now = clock ? clock : static_cast<int64_t>(std::time(nullptr));
  std::vector<FileJob> jobs;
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
    FileJob job;
    job.path = filePath;
    job.login = *login;
    job.row = std::move(row);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Step 2: the files begin..end read on every core (one reader per thread).
void CGroupBuild::ReadFiles(std::vector<FileJob>& jobs, size_t begin, size_t end,
                            std::vector<std::unique_ptr<CPeriodReader>>& readers) {
  std::atomic<size_t> next{begin};
  auto work = [&](CPeriodReader* reader) {
    for (size_t i = next++; i < end; i = next++) jobs[i].result = reader->Read(jobs[i].path);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < readers.size() && t < end - begin; ++t) helpers.emplace_back(work, readers[t].get());
  work(readers[0].get());
  for (std::thread& h : helpers) h.join();
  filesRead_ += static_cast<int>(end - begin);
}

// Step 3: relative inactivity: too few days with data, or too little work on them, omits the user.
bool CGroupBuild::KeepsUser(const FileJob& job, int daysInPeriod) const {
  if (config_.ReadNumber("IgnoreRelInactive", 1) == 0) return true;
  const PeriodSummary& s = job.result.summary;
  const int n = s.daysWithData;
  const int relDays = config_.ReadNumber("IgnoreRelInactiveDays", 5);
  const int relMins = config_.ReadNumber("IgnoreRelInactiveMins", 5);
  return !(n == 0 || static_cast<double>(n) / daysInPeriod < relDays / 100.0 ||
           static_cast<int32_t>(s.workSecs) / n / 60 < relMins);
}

// Step 4: one user's period record, identity from the data file and the HR row.
void CGroupBuild::WriteUserRecord(CRecordWriter& writer, const FileJob& job, const Identity& identity,
                                  const BuildPeriod& period) {
  PeriodIdentity id;
  id.login = job.login;
  id.name = job.result.identity.name;
  id.employeeId = job.result.identity.employeeId;
  id.department = job.result.identity.department;
  id.location = job.result.identity.location;
  id.version = job.result.identity.version;
  id.organization = identity.organization;
  auto fromHR = [&job](int index, std::string& value) {
    if (index < 0 || !job.row) return;
    const std::string& hr = job.row->Column(index);
    if (hr != kUnknownText) value = hr;
  };
  fromHR(identity.email, id.email);
  fromHR(identity.name, id.name);
  fromHR(identity.id, id.employeeId);
  fromHR(identity.department, id.department);
  fromHR(identity.location, id.location);
  WritePeriodRecord(writer, job.result.summary, id, period.Days(), period.to);
}

// Step 5: the user's submitted reports leave the list; the first one gives the record its survey.
void CGroupBuild::MergeSubmittedReport(CRecordWriter& writer, const std::string& login) {
  auto found = submitted_.find(common::AsciiLower(login));
  if (found == submitted_.end()) return;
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
  submitted_.erase(found);
}

// Step 6: reports of users without a period record stay as they are; the list is consumed.
void CGroupBuild::WriteRemainingReports(CRecordWriter& writer) {
  for (const std::unique_ptr<CHSRRecord>& report : reports_) {
    if (report) report->Write(writer);
  }
  reports_.clear();
  submitted_.clear();
}

std::string CGroupBuild::WritePeriodFile(const BuildPeriod& period, const std::string& path,
                                         platform::Progress& progress, platform::UserInteraction& talk) {
  std::string tempPath;
  int error = 0;
  FILE* file = common::OpenReplacement(path, &tempPath, &error);
  // The notice names the file and the reason ("no space left on device").
  auto cannotCreate = [&](int why) {
    notices_.push_back({std::string(kCannotCreate) + "\n\n" + path + ": " + platform::ErrnoWords(why), "Error",
                        platform::Icon::Error});
  };
  if (!file) {
    cannotCreate(error);
    return {};
  }
  Identity identity;
  auto column = [this](const char* name, const char* alternative) {
    int index = users_->ColumnIndex(name);
    if (index < 0 && alternative) index = users_->ColumnIndex(alternative);
    return index;
  };
  identity.email = column("email", "emailaddress");
  identity.name = column("name", "fullname");
  identity.id = column("employeeid", nullptr);
  identity.department = column("department", nullptr);
  identity.location = column("location", nullptr);
  identity.organization = config_.OrganizationName();

  LoadReports(period, progress, talk);
  submitted_.clear();
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i]->surveyIncluded == 0)
      submitted_[common::AsciiLower(reports_[i]->networkLogin)].push_back(i);
  }

  inactiveSkipped_ = usersOmitted_ = filesCounted_ = usersWritten_ = 0;
  std::vector<FileJob> jobs = QualifyingFiles();
  progress.Stage("Processing User Data Files", static_cast<int64_t>(jobs.size()));

  int threadCount = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  threadCount = std::max(1, std::min(threadCount, 16));
  std::vector<std::unique_ptr<CPeriodReader>> readers;
  for (int i = 0; i < threadCount; ++i) readers.push_back(std::make_unique<CPeriodReader>(period));
  CRecordWriter writer;
  writer.AttachFile(file);
  const int daysInPeriod = period.Days();
  int usersCounted = 0;
  bool cancelled = progress.Cancelled();
  // Files are read chunk by chunk, then their records written in folder order; a cancel request
  // stops the build after the chunk in hand.
  for (size_t start = 0; start < jobs.size() && !cancelled; start += kChunk) {
    const size_t end = std::min(jobs.size(), start + kChunk);
    ReadFiles(jobs, start, end, readers);
    for (size_t i = start; i < end; ++i) {
      FileJob& job = jobs[i];
      if (++usersCounted % 100 == 0)
        progress.Text("Building Database: " + std::to_string(usersCounted) + " users processed");
      progress.Set(static_cast<int64_t>(i + 1));
      if (!KeepsUser(job, daysInPeriod)) {
        ++usersOmitted_;
      } else {
        WriteUserRecord(writer, job, identity, period);
        MergeSubmittedReport(writer, job.login);
        writer.EndRecord();
        ++usersWritten_;
      }
      job.result = PeriodReadResult();  // free the summary early
    }
    cancelled = progress.Cancelled();
  }
  WriteRemainingReports(writer);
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
