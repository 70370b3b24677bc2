/*
 * Writes a crash report from inside a fatal-signal handler and, at the next start, lists, offers
 * and uploads those reports. InstallCrashHandler copies the folder and header into static buffers,
 * warms up backtrace and registers OnFatalSignal on an alternate stack; the handler then builds
 * names and text only with the fixed-size Line buffer and raw writes. PendingCrashReports lists
 * finished reports; OfferCrashReports asks once, then renames them to ".declined" or feeds each to
 * the upload callback, stopping at the first failure.
 */
#include "flockview/app/core/crashreport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/fileutils.h"
#include "common/makerservice.h"
#include "common/urlutil.h"
#include "common/webclient.h"
#include "platform/userinteraction.h"

namespace flockview {

const char* const kCrashOfferCaption = "Flockview Problem Report";
const char* const kCrashNotSentCaption = "Problem Report Not Sent";

namespace {

// ---- State prepared at installation; the handler only reads it ----

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// g_previous is indexed like kSignals so each earlier action can be restored.
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
// Folder and header are copied here at installation because the handler cannot allocate or use
// std::string.
char g_folder[2048];
char g_header[512];  // "program: ...\nversion: ...\n"
// The handler's own stack lets it run even when the fault was a stack overflow.
alignas(16) char g_altStack[64 * 1024];
// A fault inside the handler skips the report and goes straight to default handling.
volatile sig_atomic_t g_inHandler = 0;

// Appends text to a fixed buffer, async-signal-safe.
struct Line {
  // Text is cut silently at 2299 characters and kept null-terminated.
  char text[2300];
  size_t n = 0;
  void Add(const char* s) {
    while (*s && n + 1 < sizeof text) text[n++] = *s++;
    text[n] = 0;
  }
  // Collects digits in reverse, then copies them back in order, e.g. 255 in base 16 gives "ff";
  // the do-while makes 0 print as "0".
  void AddNumber(unsigned long long v, int base = 10) {
    char digits[32];
    int k = 0;
    do {
      const int d = static_cast<int>(v % base);
      digits[k++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
      v /= base;
    } while (v && k < 32);
    while (k && n + 1 < sizeof text) text[n++] = digits[--k];
    text[n] = 0;
  }
};

// Retries on EINTR and continues after partial writes; any other error or a zero-byte write
// abandons the rest.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t w = write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    size -= static_cast<size_t>(w);
  }
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
  }
  return "signal";
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler) {
    g_inHandler = 1;
    // errno is saved and restored so the interrupted code sees it unchanged.
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Names are "<folder>/crash-<seconds>-<pid>" plus ".part" while writing and ".txt" when done;
    // done copies part before either suffix is added.
    Line part, done;
    part.Add(g_folder);
    part.Add("/crash-");
    part.AddNumber(static_cast<unsigned long long>(now.tv_sec));
    part.Add("-");
    part.AddNumber(static_cast<unsigned long long>(getpid()));
    done = part;
    part.Add(".part");
    done.Add(".txt");
    // When open fails nothing is written, but the signal still ends the process below.
    const int fd = open(part.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Line head;
      head.Add("Flockview crash report\n");
      head.Add(g_header);
      head.Add("signal: ");
      head.AddNumber(static_cast<unsigned long long>(sig));
      head.Add(" ");
      head.Add(SignalName(sig));
      if (info && info->si_code <= 0) {
        // Sent by a process (kill, abort), not raised by a faulting instruction.
        head.Add("\nsent by process: ");
        head.AddNumber(static_cast<unsigned long long>(info->si_pid));
      } else {
        head.Add("\naddress: 0x");
        head.AddNumber(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
      }
      head.Add("\ntime: ");
      head.AddNumber(static_cast<unsigned long long>(now.tv_sec));
      head.Add(" (seconds since 1970-01-01 UTC)\nprocess: ");
      head.AddNumber(static_cast<unsigned long long>(getpid()));
      head.Add("\nbacktrace:\n");
      WriteAll(fd, head.text, head.n);
      void* frames[64];
      // Up to 64 frames; backtrace_symbols_fd writes straight to the descriptor without
      // allocating.
      const int count = backtrace(frames, 64);
      backtrace_symbols_fd(frames, count, fd);
      WriteAll(fd, "end of report\n", 14);
      // Only a report that reached the disk is renamed; otherwise the partial file is removed so
      // it is never listed.
      const bool complete = fsync(fd) == 0;
      close(fd);
      if (complete)
        rename(part.text, done.text);
      else
        unlink(part.text);
    }
    errno = savedErrno;
  }
  // Let the signal end the process as it would have without the handler.
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string Trimmed(const std::string& text, size_t max) {
  return text.size() <= max ? text : text.substr(0, max);
}

}  // namespace

std::string CrashReportFolder() {
  std::string state;
  // XDG_STATE_HOME counts only when absolute; otherwise $HOME/.local/state, and /tmp when HOME is
  // unset or empty.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    state = std::string(home) + "/.local/state";
  } else {
    state = "/tmp";
  }
  return state + "/tenvora/flockview/crashes";
}

std::string InstallCrashHandler(const std::string& folder, const std::string& program,
                                const std::string& version) {
  // Restoring first keeps g_previous from ever holding this handler itself.
  if (g_installed) UninstallCrashHandler();
  if (folder.empty() || folder.size() >= sizeof g_folder - 64)
    return "The crash report folder '" + folder + "' cannot be used (empty or too long).";
  if (const int err = common::CreateFolder(folder))
    return "The crash report folder '" + folder + "' cannot be created: " + std::strerror(err);
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  // Each part is cut to 100 characters so the header fits g_header's 512 bytes.
  const std::string header =
      "program: " + Trimmed(program, 100) + "\nversion: " + Trimmed(version, 100) + "\n";
  std::memcpy(g_header, header.c_str(), header.size() + 1);

  // The first backtrace loads the unwinder; done here so the handler never has to.
  void* frames[2];
  backtrace(frames, 2);

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  // sigaltstack applies only to the calling thread; other threads run the handler on their own
  // stacks.
  if (sigaltstack(&stack, nullptr) != 0)
    return std::string("The crash handler's stack cannot be set up: ") + std::strerror(errno);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_RESETHAND restores the default action on entry, so a second fault of the same kind ends the
  // process at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      const int err = errno;
      // Signals already set are put back, so a failed install leaves no handler.
      for (int k = 0; k < i; ++k) sigaction(kSignals[k], &g_previous[k], nullptr);
      return std::string("The crash handler cannot be installed: ") + std::strerror(err);
    }
  }
  g_installed = true;
  return {};
}

void UninstallCrashHandler() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

std::vector<std::string> PendingCrashReports(const std::string& folder) {
  std::vector<std::string> reports;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Only regular files named "crash-...txt" count, so ".part" and ".declined" files are skipped.
    if (name.rfind("crash-", 0) == 0 && name.size() > 10 && name.substr(name.size() - 4) == ".txt" &&
        entry.is_regular_file(ec))
      reports.push_back(entry.path().string());
  }
  // Names carry the time first: sorting by name lists the oldest first (same digit count).
  std::sort(reports.begin(), reports.end(), [](const std::string& a, const std::string& b) {
    // Shorter names first keeps a time with fewer digits ahead, e.g. "crash-99-1.txt" before
    // "crash-100-1.txt".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return reports;
}

std::string UploadCrashReport(const std::string& reportText) {
  const std::string form = common::BuildFormBody({{"app", "Flockview"}, {"report", reportText}});
  std::string reply;
  const std::string error = common::WebPost(common::MakerServiceUrl(common::kCrashUploadPath), "", &reply,
                                            false, false, form, common::kServiceUserAgent);
  if (!error.empty()) return error;
  const unsigned status = common::LastHttpStatus();
  // Any status but 200 becomes the error, with the reply's first line when there is one.
  if (status != 200) {
    std::string first = reply.substr(0, reply.find('\n'));
    return "the service answered " + std::to_string(status) + (first.empty() ? "" : " (" + first + ")");
  }
  return {};
}

int OfferCrashReports(const std::string& folder, platform::UserInteraction& ui, const CrashUpload& upload) {
  const std::vector<std::string> reports = PendingCrashReports(folder);
  if (reports.empty()) return 0;
  const std::string which =
      reports.size() == 1 ? "A short report of the failure was saved in:\n" + reports.front()
                          : std::to_string(reports.size()) + " short reports of failures were saved in:\n" +
                                folder;
  const platform::Answer answer = ui.Message(
      "Flockview closed unexpectedly the last time it ran. " + which +
          "\n\nThe report holds the program's version, the kind of failure and the functions that "
          "were running; no data of your users.\n\nDo you want to send it to Tenvora so the problem "
          "can be fixed?",
      kCrashOfferCaption, platform::Buttons::YesNo, platform::Icon::Question);
  int sent = 0;
  for (const std::string& path : reports) {
    // No renames each ".txt" to ".declined", which PendingCrashReports no longer lists; a failed
    // rename leaves the report to be offered again.
    if (answer != platform::Answer::Yes) {
      std::error_code ec;
      std::filesystem::rename(path, path.substr(0, path.size() - 4) + ".declined", ec);
      continue;
    }
    std::string text, error;
    if (FILE* f = common::LoggedOpen(path, "rb")) {
      char buffer[4096];
      size_t n;
      // Reading stops once 1 MiB is held; the last chunk may add up to 4 KiB more.
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
      if (std::ferror(f)) error = "it could not be read";
      common::LoggedClose(f);
    } else {
      error = common::LastOpenText();
    }
    // An empty callback counts as a failure, so the report is kept.
    if (error.empty()) error = upload ? upload(text) : std::string("no way to send it");
    if (error.empty()) {
      common::DeleteFile(path);
      ++sent;
      continue;
    }
    ui.Message("The problem report '" + path + "' could not be sent: " + error +
                   "\n\nIt is kept and offered again the next time Flockview starts.",
               kCrashNotSentCaption, platform::Buttons::Ok, platform::Icon::Warning);
    break;  // the service is not reachable now; the rest waits for the next start as well
  }
  return sent;
}

}  // namespace flockview
