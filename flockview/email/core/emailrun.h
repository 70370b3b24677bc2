#pragma once
// Sending one bulk e-mail: one gateway request per recipient, with a log file of the run.
//
// The run is driven in steps so that no question has to be asked in the middle of work: the caller
// (the window's job, or the headless mode) calls SendUntilFailure() on any thread; it returns after
// a recipient failed, when the work was cancelled, or when every recipient was tried. After a
// failure the caller asks the operator (OK goes on with SendUntilFailure, Cancel calls Cancel()),
// and at the end calls Finish(). Texts are 8-bit, as entered.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/progress.h"

namespace flockview::email {

struct EmailMessage {
  std::string from;
  std::string subject;
  std::string text;
};

/// Posts one gateway form body and returns the reply text; an empty text when the request failed.
using GatewayPost = std::function<std::string(const std::string& formBody)>;

/// Posts to the mail gateway of the maker's service (binary, reply into a string, agent "Flockview").
GatewayPost ServiceGatewayPost();


/// What a gateway reply means: sent, or the text of the "Email Error" box (the gateway's own text
/// after "MSG", else the standard message; followed by the OK/Cancel sentence).
struct GatewayVerdict {
  bool sent = false;
  std::string errorText;
};
GatewayVerdict ReadGatewayReply(const std::string& reply);

/// The line shown when a run is over (UTF-8): "52 sent, 0 failed \u2014 log: <path>", with
/// "; cancelled, N not tried" when the operator stopped it and "no log was written" when there is
/// none.
std::string RunResultText(int sent, int failed, int notTried, bool cancelled, const std::string& logPath);

/// "<folder>/YYYYmmdd-HHMMSS.txt" for a run started at the local time of now.
std::string EmailLogPath(const std::string& folder, std::time_t now);
/// The log folder: "Flockview/EmailLog" below the user's documents folder.
std::string EmailLogFolder();

class CEmailRun {
 public:
  enum class Step { Failed, Done, Cancelled };
  struct Result {
    Step step = Step::Done;
    std::string address;    ///< the recipient that failed
    std::string errorText;  ///< the "Email Error" text for it
  };

  CEmailRun(EmailMessage message, std::vector<std::string> recipients, std::string additional,
            GatewayPost post);
  ~CEmailRun();
  CEmailRun(const CEmailRun&) = delete;
  CEmailRun& operator=(const CEmailRun&) = delete;

  /// Computes the identifier and opens the log in folder (created with its parents). When the log
  /// cannot be opened the run goes on without one (LogPath() is then empty).
  void Start(const std::string& logFolder, std::time_t now);

  /// Sends to the next recipients, listed ones first, then the additional ones, reporting
  /// "Sending email i of n to ..." through progress. A cancel request stops it after the current
  /// recipient (Step::Cancelled, "[Canceled]" logged).
  Result SendUntilFailure(platform::Progress& progress);
  /// The operator stopped after a failure: logs "[Canceled]"; further sends do nothing.
  void Cancel();
  /// Writes subject and message to the log and closes it. Call once, at the end.
  void Finish();

  int Errors() const { return errors_; }
  int Sent() const { return sent_; }
  /// Recipients not tried because the run was cancelled.
  int NotTried() const { return std::max(0, Total() - sent_ - errors_); }
  bool Cancelled() const { return cancelled_; }
  /// Recipients in all: listed plus additional words.
  int Total() const { return static_cast<int>(recipients_.size() + additional_.size()); }
  const std::string& LogPath() const { return logPath_; }
  const std::string& Id() const { return id_; }

 private:
  void Log(const std::string& text);

  EmailMessage message_;
  std::vector<std::string> recipients_;
  std::vector<std::string> additional_;  // the additional text's words
  GatewayPost post_;
  std::string id_;
  std::string logPath_;
  FILE* log_ = nullptr;
  size_t next_ = 0;  // index over recipients_ then additional_
  int errors_ = 0;
  int sent_ = 0;
  bool cancelled_ = false;
  bool finished_ = false;
  std::minstd_rand random_;
};

}  // namespace flockview::email
