#include "flockview/app/core/groupbuild.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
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
// Records written at most in one go (several periods: one thread per period file for them); reading
// runs at most two chunks ahead of writing, which bounds the memory a build holds.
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
// Questions take their default answer (Ok / Yes).
class NoticeCollector : public platform::UserInteraction {
 public:
  explicit NoticeCollector(std::vector<BuildNotice>& notices) : notices_(notices) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Buttons buttons,
                           platform::Icon icon) override {
    notices_.push_back({text, caption, icon});
    return buttons == platform::Buttons::Ok || buttons == platform::Buttons::OkCancel ? platform::Answer::Ok
                                                                                       : platform::Answer::Yes;
  }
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
  struct stat looked {};          // the file as the user table saw it (when looked)
  bool hasLook = false;
  std::vector<PeriodReadResult> results;  // one per period written
};

// What every record of one build shares: the HR columns that give the identity and the organisation.
struct CGroupBuild::Identity {
  int email = -1, name = -1, id = -1, department = -1, location = -1;
  std::string organization;
};

// One period file being written: its period, its temporary file, the submitted reports of its days
// and what went into it.
struct CGroupBuild::PeriodFile {
  size_t index = 0;  // of the period as asked
  BuildPeriod period;
  std::string path;
  BuildOutcome* outcome = nullptr;
  FILE* file = nullptr;  // open while the file is being written
  std::string tempPath;
  HsrRecordList reports;
  std::unordered_map<std::string, std::vector<size_t>> submitted;  // report indices by lower-case login
  CRecordWriter writer;
  int usersWritten = 0, usersOmitted = 0;
  std::vector<BuildNotice> notices;  // of this file alone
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

std::string DataFolderProblemText(const std::string& folder, const std::string& reason) {
  const std::string what =
      folder.empty() ? std::string("No folder of user data files is set")
                     : "The folder of user data files '" + folder + "' could not be read (" + reason + ")";
  return what + ", so no user data files were read and the list stays empty. Choose the folder in "
                "Setup > Settings (\"Located in folder\").";
}

bool CGroupBuild::LoadUserTable(platform::Progress& progress, platform::UserInteraction& talk,
                                platform::UserInteraction* asker) {
  if (users_->IsLoaded()) return true;
  progress.Stage("Loading User Database", 0);
  UserTableConfig tc = ConfiguredUserTable(config_);
  tc.demo = config_.IsDemo();
  if (tc.demo) {
    if (hooks_.prepareDemo) {
      hooks_.prepareDemo();
    } else {
      // Asked on the operator's thread only; a build off that thread keeps today's company.
      CDemoCompany demo(config_, asker ? *asker : talk);
      demo.clearWorkFolder = [this] { ClearWorkFolder(); };
      demo.progress = &progress;
      demo.useExisting = hooks_.useExistingDemo;
      if (!demo.useExisting && !asker) demo.useExisting = [](int) { return true; };
      demo.Prepare();
    }
    tc.hrLocation = config_.WorkFolder() + "/" + kDemoLibraryName;
    tc.hrEncoded = false;
    tc.rightsFile.clear();
    // A company that could not be written was reported as such (naming the file and why): its
    // missing library is not a second, misleading failure of the HR data.
    if (!common::FileExists(tc.hrLocation)) return false;
  }
  UserTableLoadResult loaded = users_->Load(tc, talk, progress);
  tableListing_ = std::move(loaded.dataFolderListing);
  tableListed_ = std::move(loaded.dataFolderListed);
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

void CGroupBuild::LoadReports(PeriodFile& file, bool synchronise, platform::Progress& progress,
                              platform::UserInteraction& talk) {
  file.reports.clear();
  CReportSync sync(config_, talk);
  reportsMerged_ = !sync.FilingLocation(false).empty() && config_.ReportsEnabled();
  if (!reportsMerged_) return;
  if (synchronise) {
    if (hooks_.synchronise) {
      hooks_.synchronise();
    } else {
      sync.Synchronise(false);
    }
  }
  const std::string master = config_.MasterDatabaseFile();
  if (!common::FileExists(master)) return;  // nothing was ever synchronised
  HsrLoadOptions options;
  options.from = static_cast<int32_t>(file.period.from);
  options.to = static_cast<int32_t>(common::AddLocalDays(file.period.to, 1));
  options.progress = &progress;
  (void)CHSRDatabase::Load(master, file.reports, options, talk);
}

std::string CGroupBuild::BuildDefaultPeriod(platform::Progress& progress, int64_t now) {
  BuildPeriod period = DefaultPeriod(now, config_.DefaultSearchPeriod());
  databasePath_ = Build(period.from, period.to, false, progress);
  return databasePath_;
}

std::string CGroupBuild::Build(int64_t from, int64_t to, bool force, platform::Progress& progress) {
  BuildPeriod period;
  period.from = from;
  period.to = to;
  return BuildPeriods({period}, force, progress).front();
}

std::vector<std::string> CGroupBuild::BuildPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                                   platform::Progress& progress) {
  progress.Stage("Building Database", 0);
  const std::vector<BuildOutcome> outcomes = RunAsking(periods, force, progress, &ui_);
  std::vector<std::string> paths;
  for (const BuildOutcome& outcome : outcomes) {
    Conclude(outcome);
    paths.push_back(outcome.path);
  }
  return paths;
}

void CGroupBuild::Conclude(const BuildOutcome& outcome) {
  for (const BuildNotice& n : outcome.notices) ui_.Message(n.text, n.caption, platform::Buttons::Ok, n.icon);
  if (outcome.filesCounted >= 0) config_.StoreLastTIDFileCount(outcome.filesCounted);
  databasePath_ = outcome.path;
}

BuildOutcome CGroupBuild::Run(int64_t from, int64_t to, bool force, platform::Progress& progress) {
  BuildPeriod period;
  period.from = from;
  period.to = to;
  return std::move(RunAsking({period}, force, progress, nullptr).front());
}

std::vector<BuildOutcome> CGroupBuild::RunPeriods(const std::vector<BuildPeriod>& periods, bool force,
                                                  platform::Progress& progress, const RecordSink& sink) {
  return RunAsking(periods, force, progress, nullptr, sink);
}

std::vector<BuildOutcome> CGroupBuild::RunAsking(const std::vector<BuildPeriod>& asked, bool force,
                                                 platform::Progress& progress, platform::UserInteraction* asker,
                                                 const RecordSink& sink) {
  std::vector<BuildOutcome> outcomes(asked.size());
  if (asked.empty()) return outcomes;
  notices_.clear();
  filesRead_ = 0;
  NoticeCollector talk(notices_);
  // Notices that came up so far go to the outcome they concern; once: not again when an earlier
  // period had it (the warning about the rights file comes up for every period checked).
  std::vector<BuildNotice> handed;
  auto hand = [&handed](BuildOutcome& outcome, std::vector<BuildNotice>& from, bool once = false) {
    for (BuildNotice& n : from) {
      if (once && std::find(handed.begin(), handed.end(), n) != handed.end()) continue;
      handed.push_back(n);
      outcome.notices.push_back(std::move(n));
    }
    from.clear();
  };
  tableFresh_ = !users_->IsLoaded();
  tableListing_.reset();
  if (!LoadUserTable(progress, talk, asker)) {
    for (BuildOutcome& outcome : outcomes) outcome.path = kLoadFailed;
    hand(outcomes.front(), notices_);
    return outcomes;
  }
  progress.Stage("Optimizing Database", 0);
  hand(outcomes.front(), notices_);
  // The periods to write, once each; a period asked again takes the outcome of the first.
  std::vector<PeriodFile> files(asked.size());
  std::vector<PeriodFile*> toWrite;
  std::vector<size_t> sameAs(asked.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    PeriodFile& f = files[i];
    f.index = i;
    f.period.from = common::LocalMidnight(asked[i].from);
    f.period.to = common::LocalMidnight(asked[i].to);
    f.path = PeriodFilePath(f.period);
    f.outcome = &outcomes[i];
    sameAs[i] = i;
    for (size_t j = 0; j < i; ++j) {
      if (files[j].path == f.path) {
        sameAs[i] = j;
        break;
      }
    }
    if (sameAs[i] != i) continue;
    if (!force && common::FileExists(f.path) && CanReuse(f.path)) {
      f.outcome->path = f.path;
      f.outcome->reused = true;
    } else {
      toWrite.push_back(&f);
    }
    hand(*f.outcome, notices_, true);
  }
  if (!toWrite.empty()) {
    WritePeriodFiles(toWrite, progress, talk, sink);
    hand(outcomes.front(), notices_);
    for (PeriodFile* f : toWrite) {
      hand(*f->outcome, f->notices);
      f->outcome->cancelled = f->outcome->path.empty() && progress.Cancelled();
    }
  }
  for (size_t i = 0; i < asked.size(); ++i) {
    if (sameAs[i] == i) continue;
    outcomes[i] = outcomes[sameAs[i]];
    outcomes[i].notices.clear();  // they come once, with the first
  }
  return outcomes;
}

// Step 1: the user data files that qualify, in folder order: not inactive, named like a login, and
// of a user the rights show.
std::vector<CGroupBuild::FileJob> CGroupBuild::QualifyingFiles() {
  const std::string& folder = settings_.dataFolder;
  const int64_t now = clock ? clock : static_cast<int64_t>(std::time(nullptr));
  std::vector<FileJob> jobs;
  // The user table this build loaded listed the folder a moment ago; that listing serves.
  std::shared_ptr<const common::FolderListing> listed = tableListing_;
  if (!tableFresh_ || !listed || tableListed_ != platform::ToNativePath(folder))
    listed = std::make_shared<const common::FolderListing>(common::ListFolder(folder));
  const common::FolderListing& listing = *listed;
  if (!listing.Ok()) {
    // Said once per folder and reason in a run of the program: every later build would repeat it.
    const std::string problem = folder + "\n" + listing.ErrorText();
    if (problem != folderProblemTold_) {
      folderProblemTold_ = problem;
      notices_.push_back({DataFolderProblemText(folder, listing.ErrorText()), "Data Folder",
                          platform::Icon::Warning});
    }
    return jobs;
  }
  folderProblemTold_.clear();
  jobs.reserve(listing.entries.size());  // a job is large: no moving them all as the list grows
  for (const common::FolderEntry& entry : listing.entries) {
    if (entry.kind != common::FolderEntry::Kind::File) continue;
    const std::string& name = entry.name;
    if (!common::EndsWithNoCase(name, ".tid")) continue;
    const std::string filePath = folder + "/" + name;
    std::optional<std::string> login = LoginOfDataFile(name);
    std::shared_ptr<CUserRow> row = login ? users_->FindRow(*login) : nullptr;
    // The user table of this build looked at its users' files a moment ago; others are looked at here.
    int64_t mtime = 0;
    const bool looked = tableFresh_ && row && row->lastWrite >= 0 && name == row->Login() + ".tid";
    if (looked)
      mtime = row->lastWrite;
    else if (!ModifiedTime(filePath, &mtime))
      continue;
    if (settings_.ignoreInactive && (now - mtime) / 86400 >= settings_.inactiveDays) {
      ++inactiveSkipped_;
      continue;
    }
    ++filesCounted_;
    if (!login) continue;
    const CAccessRights* rights = users_->Rights();
    const bool visible = row ? row->visible : (rights && rights->unknownVisible);
    if (!visible) continue;
    FileJob job;
    job.path = filePath;
    job.login = *login;
    if (looked) {
      job.hasLook = true;
      job.looked.st_mode = S_IFREG | 0644;
      job.looked.st_size = static_cast<off_t>(row->lastSize);
      job.looked.st_mtime = static_cast<time_t>(row->lastWrite);
    }
    job.row = std::move(row);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Step 3: relative inactivity: too few days with data, or too little work on them, omits the user.
bool CGroupBuild::KeepsUser(const PeriodReadResult& result, int daysInPeriod) const {
  if (!settings_.ignoreRelInactive) return true;
  const PeriodSummary& s = result.summary;
  const int n = s.daysWithData;
  const int relDays = settings_.relInactiveDays;
  const int relMins = settings_.relInactiveMins;
  return !(n == 0 || static_cast<double>(n) / daysInPeriod < relDays / 100.0 ||
           static_cast<int32_t>(s.workSecs) / n / 60 < relMins);
}

// Step 4: one user's period record, identity from the data file and the HR row.
void CGroupBuild::WriteUserRecord(CRecordWriter& writer, const FileJob& job, const PeriodReadResult& result,
                                  const Identity& identity, const BuildPeriod& period) {
  PeriodIdentity id;
  id.login = job.login;
  id.name = result.identity.name;
  id.employeeId = result.identity.employeeId;
  id.department = result.identity.department;
  id.location = result.identity.location;
  id.version = result.identity.version;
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
  WritePeriodRecord(writer, result.summary, id, period.Days(), period.to);
}

// Step 5: the user's submitted reports of the period leave its list; the first one gives the record
// its survey.
void CGroupBuild::MergeSubmittedReport(PeriodFile& f, const std::string& login) {
  if (f.submitted.empty()) return;  // no reports (left) in the period: no login to look up
  auto found = f.submitted.find(common::AsciiLower(login));
  if (found == f.submitted.end()) return;
  CRecordWriter& writer = f.writer;
  bool first = true;
  for (size_t index : found->second) {
    if (first) {
      const CHSRRecord& r = *f.reports[index];
      writer.WriteField(FieldCode("MX"), std::to_string(r.surveyIncluded));
      writer.WriteField(FieldCode("RE"), std::to_string(r.Survey().reason));
      writer.WriteInt(FieldCode("CP"), r.Survey().currentDiscomfort);
      writer.WriteInt(FieldCode("NP"), r.Survey().normalDiscomfort);
      writer.WriteInt(FieldCode("PF"), r.Survey().discomfortFrequency);
      writer.WriteInt(FieldCode("MV"), r.Survey().treatmentStatus);
      writer.WriteFlag(FieldCode("AI"), r.Survey().antiInflammatories);
      writer.WriteFlag(FieldCode("PK"), r.Survey().painKillers);
      writer.WriteFlag(FieldCode("WB"), r.Survey().wristBraces);
      writer.WriteFlag(FieldCode("CQ"), r.Survey().contactRequested);
      for (int a = 0; a < kBodyAreaCount; ++a) writer.WriteFlag(kBodyAreaCodes[a], r.Survey().bodyAreas[a]);
      writer.WriteText(FieldCode("OS"), r.OtherSymptoms());
      writer.WriteText(FieldCode("CO"), r.Comments());
      first = false;
    }
    f.reports[index].reset();
  }
  f.submitted.erase(found);
}

// Step 6: reports of users without a period record stay as they are; the list is consumed.
void CGroupBuild::WriteRemainingReports(PeriodFile& f, const RecordSink& sink) {
  CRecordWriter copy;
  std::string line;
  for (const std::unique_ptr<CHSRRecord>& report : f.reports) {
    if (!report) continue;
    report->Write(f.writer);
    if (sink) {
      // The same fields once more, for the sink: writing ends the record in the file.
      copy.AttachText(&line);
      report->Write(copy);
      sink(f.index, line);
    }
  }
  f.reports.clear();
  f.submitted.clear();
}

// The notice names the file and the reason ("no space left on device").
void CGroupBuild::CannotCreate(PeriodFile& f, int why) {
  f.notices.push_back({std::string(kCannotCreate) + "\n\n" + f.path + ": " + platform::ErrnoWords(why),
                                "Error", platform::Icon::Error});
}

void CGroupBuild::WritePeriodFiles(std::vector<PeriodFile*>& all, platform::Progress& progress,
                                   platform::UserInteraction& talk, const RecordSink& sink) {
  // Each file is written to a temporary file beside it; one that cannot be created is left out.
  std::vector<PeriodFile*> files;
  for (PeriodFile* f : all) {
    int error = 0;
    f->file = common::OpenReplacement(f->path, &f->tempPath, &error);
    if (f->file) {
      files.push_back(f);
    } else {
      CannotCreate(*f, error);
    }
  }
  if (files.empty()) return;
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

  // The filing location is synchronised once; each period takes the reports of its days.
  reports_.clear();
  std::vector<BuildPeriod> periods;
  for (PeriodFile* f : files) {
    LoadReports(*f, f == files.front(), progress, talk);
    for (size_t i = 0; i < f->reports.size(); ++i) {
      if (f->reports[i]->surveyIncluded == 0)
        f->submitted[common::AsciiLower(f->reports[i]->NetworkLogin())].push_back(i);
    }
    periods.push_back(f->period);
  }

  inactiveSkipped_ = usersOmitted_ = filesCounted_ = usersWritten_ = 0;
  // The settings of this build, once: never from the registry again inside the loops.
  settings_.ignoreInactive = config_.ReadNumber("IgnoreInactiveUsers", 1) != 0;
  settings_.inactiveDays = config_.ReadNumber("IgnoreInactiveUsersThresholdDays", 120);
  settings_.ignoreRelInactive = config_.ReadNumber("IgnoreRelInactive", 1) != 0;
  settings_.relInactiveDays = config_.ReadNumber("IgnoreRelInactiveDays", 5);
  settings_.relInactiveMins = config_.ReadNumber("IgnoreRelInactiveMins", 5);
  settings_.dataFolder = config_.DataFolder();
  std::vector<FileJob> jobs = QualifyingFiles();
  progress.Stage("Processing User Data Files", static_cast<int64_t>(jobs.size()));

  int threadCount = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  threadCount = std::max(1, std::min(threadCount, 16));
  std::vector<std::unique_ptr<CPeriodReader>> readers;
  for (int i = 0; i < threadCount; ++i) readers.push_back(std::make_unique<CPeriodReader>(periods));
  for (PeriodFile* f : files) f->writer.AttachFile(f->file);
  int usersCounted = 0;
  bool cancelled = progress.Cancelled();
  // Step 2: the files are read on every core while their records are written. Helper threads take
  // the next file to read; this thread writes the records in folder order as soon as the files
  // before them are read, and reads files itself while the one it waits for is still being read.
  // Reading runs at most kWindow files ahead of writing, which bounds the memory a build holds; a
  // cancel request stops the build after the files in hand.
  constexpr size_t kWindow = 2 * kChunk;
  std::mutex pipeMutex;
  std::condition_variable readerWait, writerWait;
  size_t nextToRead = 0, readLimit = std::min(jobs.size(), kWindow), filesRead = 0;
  std::vector<char> isRead(jobs.size(), 0);
  bool stop = cancelled;
  // Takes the next file to read under the lock (jobs.size() when there is none to take now).
  auto take = [&]() -> size_t {
    return !stop && nextToRead < readLimit ? nextToRead++ : jobs.size();
  };
  auto readOne = [&](CPeriodReader& reader, size_t i) {
    reader.ReadAll(jobs[i].path, jobs[i].results, jobs[i].hasLook ? &jobs[i].looked : nullptr);
    std::lock_guard lock(pipeMutex);
    isRead[i] = 1;
    ++filesRead;
    writerWait.notify_one();
  };
  auto readAhead = [&](CPeriodReader* reader) {
    std::unique_lock lock(pipeMutex);
    for (;;) {
      readerWait.wait(lock, [&] { return stop || nextToRead < readLimit || nextToRead >= jobs.size(); });
      const size_t i = take();
      if (i >= jobs.size()) return;
      lock.unlock();
      readOne(*reader, i);
      lock.lock();
    }
  };
  std::vector<std::thread> readerThreads;
  for (size_t t = 1; t < readers.size() && t < jobs.size(); ++t) readerThreads.emplace_back(readAhead, readers[t].get());

  const size_t writers = std::min(files.size(), static_cast<size_t>(threadCount));
  for (size_t start = 0; start < jobs.size() && !cancelled;) {
    // The files ready to be written from start on, up to the end of start's chunk (a cancel request
    // is seen at the latest there); this thread reads while they are not ready. One period is
    // written as soon as its next file is read; several wait for the whole chunk, which their
    // threads then share.
    const size_t chunkEnd = std::min(jobs.size(), (start / kChunk + 1) * kChunk);
    const size_t needed = files.size() > 1 ? chunkEnd : start + 1;
    auto ready = [&] {
      for (size_t i = start; i < needed; ++i)
        if (!isRead[i]) return false;
      return true;
    };
    size_t end = start;
    {
      std::unique_lock lock(pipeMutex);
      while (!ready()) {
        if (const size_t i = take(); i < jobs.size()) {
          lock.unlock();
          readOne(*readers[0], i);
          lock.lock();
        } else {
          writerWait.wait(lock, [&] { return ready() || nextToRead < readLimit; });
        }
      }
      while (end < chunkEnd && isRead[end]) ++end;
    }
    // The records go into each period file in folder order. Period files are independent (each its
    // own writer, reports and counts), so several periods are written on several threads, each
    // file by one thread only.
    auto writePeriods = [&](size_t first, size_t step) {
      for (size_t p = first; p < files.size(); p += step) {
        PeriodFile& f = *files[p];
        for (size_t i = start; i < end; ++i) {
          const FileJob& job = jobs[i];
          const PeriodReadResult& result = job.results[p];
          if (!KeepsUser(result, f.period.Days())) {
            ++f.usersOmitted;
          } else {
            WriteUserRecord(f.writer, job, result, identity, f.period);
            MergeSubmittedReport(f, job.login);
            if (sink) sink(f.index, f.writer.PendingRecord());
            f.writer.EndRecord();
            ++f.usersWritten;
          }
        }
      }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < writers; ++t) helpers.emplace_back(writePeriods, t, writers);
    writePeriods(0, std::max<size_t>(writers, 1));
    for (std::thread& h : helpers) h.join();
    for (size_t i = start; i < end; ++i) {
      if (++usersCounted % 100 == 0)
        progress.Text("Building Database: " + std::to_string(usersCounted) + " users processed");
      progress.Set(static_cast<int64_t>(i + 1));
      jobs[i].results = std::vector<PeriodReadResult>();  // free the summaries early
    }
    cancelled = progress.Cancelled();
    start = end;
    {
      std::lock_guard lock(pipeMutex);
      readLimit = std::min(jobs.size(), end + kWindow);
      stop = cancelled;
    }
    readerWait.notify_all();
  }
  {
    std::lock_guard lock(pipeMutex);
    stop = true;
  }
  readerWait.notify_all();
  for (std::thread& t : readerThreads) t.join();
  filesRead_ += static_cast<int>(filesRead);

  // Each finished file is flushed to the disk and renamed into place. Those waits are the disk's,
  // so the files of several periods are committed at once, one thread each; what a commit gave is
  // then handled here, in the order of the periods.
  std::vector<int> commitErrors(files.size(), 0);
  std::vector<FILE*> toCommit(files.size(), nullptr);
  for (size_t i = 0; i < files.size(); ++i) {
    PeriodFile* f = files[i];
    WriteRemainingReports(*f, cancelled ? RecordSink() : sink);
    f->writer.Detach();
    FILE* file = std::exchange(f->file, nullptr);
    if (cancelled) {
      common::AbandonReplacement(file, f->tempPath);
      continue;
    }
    if (f->writer.Failed() || std::ferror(file)) {
      commitErrors[i] = errno ? errno : EIO;
      common::AbandonReplacement(file, f->tempPath);
      continue;
    }
    toCommit[i] = file;
  }
  {
    std::vector<std::thread> committers;
    for (size_t i = 1; i < files.size(); ++i) {
      if (!toCommit[i]) continue;
      committers.emplace_back([&, i] {
        commitErrors[i] = common::CommitReplacement(toCommit[i], files[i]->tempPath, files[i]->path);
      });
    }
    if (!files.empty() && toCommit[0])
      commitErrors[0] = common::CommitReplacement(toCommit[0], files[0]->tempPath, files[0]->path);
    for (std::thread& t : committers) t.join();
  }
  for (size_t i = 0; i < files.size(); ++i) {
    PeriodFile* f = files[i];
    if (cancelled) continue;
    if (const int error = commitErrors[i]; error != 0) {
      CannotCreate(*f, error);
      continue;
    }
    f->outcome->path = f->path;
    f->outcome->filesCounted = filesCounted_;
    f->outcome->usersWritten = usersWritten_ = f->usersWritten;
    f->outcome->usersOmitted = usersOmitted_ = f->usersOmitted;
    std::lock_guard lock(exclusionsMutex_);
    exclusions_[platform::ToNativePath(f->path)] = {inactiveSkipped_, f->usersOmitted};
  }
}

std::pair<int, int> CGroupBuild::ExclusionsOf(const std::string& path) const {
  std::lock_guard lock(exclusionsMutex_);
  const auto found = exclusions_.find(platform::ToNativePath(path));
  return found == exclusions_.end() ? std::pair<int, int>{0, 0} : found->second;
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
