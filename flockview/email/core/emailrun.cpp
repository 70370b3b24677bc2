/*
 * Carries out one bulk e-mail. CEmailRun holds the message, the listed recipients and the words of
 * the additional text, and posts one gateway form per address through a GatewayPost function.
 * Start must come first, because it sets the message identifier and opens the log.
 * SendUntilFailure then advances next_ through recipients_ and then additional_, and returns at a
 * failure, on cancel, or when all were tried; it may be called again to go on. Finish appends
 * subject and message to the log and closes it.
 */
#include "flockview/email/core/emailrun.h"

#include "common/fileutils.h"
#include "common/makerservice.h"
#include "common/textcodec.h"
#include "common/webclient.h"
#include "flockview/email/core/emailrecipients.h"
#include "flockview/email/core/emailtexts.h"
#include "platform/specialfolders.h"

namespace flockview::email {

// A transport error empties the reply, which ReadGatewayReply then reads as the standard error, so
// a network failure and an unrecognised reply look the same to callers.
GatewayPost ServiceGatewayPost() {
  return [](const std::string& form) {
    std::string reply;
    std::string error = common::WebPost(common::MakerServiceUrl(common::kMailGatewayPath), "", &reply, true,
                                        false, form, common::kServiceUserAgent);
    // A failed request leaves the reply empty, whatever part of it arrived.
    if (!error.empty()) reply.clear();
    return reply;
  };
}

// Only a first word exactly "OK" counts as sent. "MSG Unknown user.\r\n" gives "Unknown user."
// plus kErrorSuffix; an empty reply or any other first word gives kStandardError plus the suffix.
GatewayVerdict ReadGatewayReply(const std::string& reply) {
  std::string rest;
  std::string word = FirstWord(reply, &rest);
  if (word == "OK") return {true, {}};
  std::string text = word == "MSG" ? rest : std::string(kStandardError);
  // The reply's own line end is not part of the message shown.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return {false, text + kErrorSuffix};
}

std::string EmailLogFolder() {
  std::string documents = platform::GetSpecialFolder(platform::SpecialFolder::UserDocuments, false);
  return documents + "/Flockview/EmailLog";
}

std::string RunResultText(int sent, int failed, int notTried, bool cancelled, const std::string& logPath) {
  std::string text = std::to_string(sent) + " sent, " + std::to_string(failed) + " failed";
  if (cancelled) text += "; cancelled, " + std::to_string(notTried) + " not tried";
  text += logPath.empty() ? " \u2014 no log was written" : " \u2014 log: " + logPath;
  return text;
}

// localtime_r gives local time; the 32-byte buffer holds the 15-character YYYYmmdd-HHMMSS stamp.
std::string EmailLogPath(const std::string& folder, std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char name[32];
  std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &tm);
  return folder + "/" + name + ".txt";
}

// The random engine is seeded once per run; empty words of the additional text are dropped, so
// Total counts only real words.
CEmailRun::CEmailRun(EmailMessage message, std::vector<std::string> recipients, std::string additional,
                     GatewayPost post)
    : message_(std::move(message)), recipients_(std::move(recipients)), post_(std::move(post)),
      random_(std::random_device{}()) {
  std::string rest = additional;
  while (!rest.empty()) {
    std::string next;
    std::string word = FirstWord(rest, &next);
    if (!word.empty()) additional_.push_back(word);
    if (next.size() >= rest.size()) break;  // nothing consumed: only blanks or an empty quote left
    rest = next;
  }
}

// Closes the log when Finish never ran.
CEmailRun::~CEmailRun() {
  if (log_) common::LoggedClose(log_);
}

// Without an open log, writes are skipped, so every logging call works whether or not Start opened
// the file.
void CEmailRun::Log(const std::string& text) {
  if (log_) std::fwrite(text.data(), 1, text.size(), log_);
}

// The identifier depends only on subject and text, so every request of the run carries the same
// one. A failed open clears logPath_, which callers read as "no log".
void CEmailRun::Start(const std::string& logFolder, std::time_t now) {
  id_ = common::MailMessageIdOfText(message_.subject, message_.text);
  common::CreateFolder(logFolder);
  logPath_ = EmailLogPath(logFolder, now);
  log_ = common::LoggedOpen(logPath_, "wt");
  if (!log_) logPath_.clear();
  Log("From: " + common::EscapeControls(message_.from) + "\n\nTo:\n");
}

// Each call sets the progress stage to the full total and resumes from next_, so a call after a
// failure continues with the recipient after the failed one.
CEmailRun::Result CEmailRun::SendUntilFailure(platform::Progress& progress) {
  const size_t listed = recipients_.size();
  const size_t total = listed + additional_.size();
  progress.Stage(kProgressTitle, static_cast<int64_t>(total));
  progress.Set(static_cast<int64_t>(next_));
  while (!cancelled_ && next_ < total) {
    if (progress.Cancelled()) {
      Cancel();
      return {Step::Cancelled, {}, {}};
    }
    // Indexes below listed address recipients_, and the rest address additional_ at next_ -
    // listed: with 3 listed and 2 extra, next_ 3 and 4 are the extras.
    const bool extra = next_ >= listed;
    const std::string& to = extra ? additional_[next_ - listed] : recipients_[next_];
    // Every text that reaches a log or a screen line has its control characters escaped, so an
    // address cannot start a line of its own there.
    const std::string shown = common::EscapeControls(to);
    char line[1024];
    if (extra) {
      std::snprintf(line, sizeof line, kSendingAdditional, shown.c_str());
    } else {
      std::snprintf(line, sizeof line, kSendingOf, static_cast<int>(next_ + 1), static_cast<int>(listed),
                    shown.c_str());
    }
    progress.Text(line);
    Log("   " + shown);
    // next_ moves on before the send, so a failed recipient is not tried again on the next call.
    ++next_;
    // EscapeControls changes the text only when it holds a control character, so a difference
    // means the address has one.
    if (shown != to) {
      // A line break in an address would add header lines of its own: refused before sending.
      ++errors_;
      Log("[Failed]\n");
      progress.Set(static_cast<int64_t>(next_));
      char text[1024];
      std::snprintf(text, sizeof text, kControlInAddress, shown.c_str());
      return {Step::Failed, shown, std::string(text) + kErrorSuffix};
    }
    common::MailGatewayRequest request;
    request.to = to;
    request.from = message_.from;
    request.subject = message_.subject;
    request.version = kGatewayVersion;
    request.agent = kGatewayAgent;
    request.password = static_cast<int>(random_() % 100000);
    request.message = message_.text;
    request.messageId = id_;
    // post_ runs on the caller's thread; progress is set after the reply so the bar counts tried
    // recipients.
    GatewayVerdict verdict = ReadGatewayReply(post_(common::MailGatewayForm(request)));
    progress.Set(static_cast<int64_t>(next_));
    if (verdict.sent) {
      ++sent_;
      Log("\n");
      continue;
    }
    ++errors_;
    Log("[Failed]\n");
    return {Step::Failed, to, verdict.errorText};
  }
  if (cancelled_) return {Step::Cancelled, {}, {}};
  // A cancel seen by progress with recipients left marks the run cancelled; a cancel after the
  // last recipient counts as done.
  if (progress.Cancelled() && next_ < total) {
    Cancel();
    return {Step::Cancelled, {}, {}};
  }
  return {Step::Done, {}, {}};
}

// "[Canceled]" is logged once, even when both the operator and progress cancel.
void CEmailRun::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  Log("[Canceled]\n");
}

// Only the first call writes; CRs are dropped so each CR LF is logged as one line end.
void CEmailRun::Finish() {
  if (finished_) return;
  finished_ = true;
  std::string text;
  text.reserve(message_.text.size());
  for (char c : message_.text) {
    if (c != '\r') text += c;
  }
  // The message keeps its line breaks and tabs; any other control character is escaped.
  std::string body;
  for (char c : text) body += (c == '\n' || c == '\t') ? std::string(1, c) : common::EscapeControls(std::string(1, c));
  Log("\nSubject: " + common::EscapeControls(message_.subject) + "\n\nMessage:\n" + body + "\n");
  if (log_) {
    // Flush and error state decide whether the log counts as written; a failure clears logPath_,
    // so callers report that there is no log.
    bool ok = std::fflush(log_) == 0 && !std::ferror(log_);
    common::LoggedClose(log_);
    log_ = nullptr;
    if (!ok) logPath_.clear();
  }
}

}  // namespace flockview::email
