#pragma once
// Crash reports in a small form: on a fatal signal the handler writes a short text report (program,
// version, signal, faulting address, time, process, and a backtrace of the crashing thread) into the
// user's state folder and lets the signal end the process as it would have. At the next start the
// program offers to send pending reports to the maker's service (its crash-upload path).
//
// The handler uses only async-signal-safe calls: everything it needs (folder, names) is prepared
// when it is installed, it runs on its own stack (so a stack overflow is reported too) and writes a
// ".part" file that is renamed to ".txt" once complete, so a report cut short is never offered.
#include <functional>
#include <string>
#include <vector>

namespace platform {
class UserInteraction;
}

namespace flockview {

/// $XDG_STATE_HOME (else ~/.local/state) + "/tenvora/flockview/crashes".
std::string CrashReportFolder();

/// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, writing into folder
/// (created when missing). Returns "" on success, else why the handler could not be installed.
std::string InstallCrashHandler(const std::string& folder, const std::string& program,
                                const std::string& version);
/// Puts the signals' previous handlers back.
void UninstallCrashHandler();

/// Complete reports waiting in the folder ("crash-*.txt"), oldest first.
std::vector<std::string> PendingCrashReports(const std::string& folder);

/// Sends one report's text; "" on success, else why not.
using CrashUpload = std::function<std::string(const std::string& reportText)>;
/// Posts the report to the maker's service (form fields "app" and "report") and wants status 200.
std::string UploadCrashReport(const std::string& reportText);

/// Texts of the offer.
extern const char* const kCrashOfferCaption;      // "Flockview Problem Report"
extern const char* const kCrashNotSentCaption;    // "Problem Report Not Sent"

/// Offers the pending reports of the folder once (one question for all). Yes sends each one and
/// deletes it when sent; a report that could not be sent stays and is offered again at the next
/// start (the operator is told why). No keeps them as "*.declined" beside, not offered again.
/// Returns the number of reports sent.
int OfferCrashReports(const std::string& folder, platform::UserInteraction& ui, const CrashUpload& upload);

}  // namespace flockview
