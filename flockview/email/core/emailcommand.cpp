/*
 * Runs the headless bulk e-mail. It reads the message body file, then gathers addresses either
 * from a caller hook or from the report database's records. It hands the addresses and the message
 * to a CEmailRun. A dry run prints the recipients and the --also words and stops; otherwise the
 * run is started, SendUntilFailure is called again after each failure, which is reported on the
 * error stream, and Finish closes the log. The exit code is 1 for unreadable input, no recipients
 * or any failed send, else 0.
 */
#include "flockview/email/core/emailcommand.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/settingsstore.h"
#include "common/textcodec.h"
#include "flockview/app/core/appconfig.h"
#include "flockview/email/core/emailrecipients.h"
#include "flockview/email/core/emailtexts.h"
#include "flockview/reports/core/hsrdatabase.h"
#include "platform/progress.h"
#include "platform/registry.h"

namespace flockview::email {

namespace {

// Refuses a path that is missing, is not a regular file, or is over 1 MiB (1048576 bytes) before
// opening it, so a folder or a huge file is never read into memory; the error text names the path
// and the reason, and the caller prints it as it stands.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read the message file " + path + ": it does not exist";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read the message file " + path + ": it is not a regular file";
    return false;
  }
  if (st.st_size > 1024 * 1024) {
    error = "the message file " + path + " is larger than 1 MiB";
    return false;
  }
  // Binary mode keeps the bytes as they are; line ends are made CR LF later by WithCrLf.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the message file " + path;
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

}  // namespace

// Copies ASCII bytes as they are and folds each 0xC2 or 0xC3 lead plus a continuation byte into
// one byte; at the first byte that fits neither case it returns the input unchanged, so the result
// is either fully converted or the original. Example: "caf" C3 A9 gives "caf" E9.
std::string ToEightBit(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += text[i];
      continue;
    }
    // Two-byte forms of U+0080..U+00FF only; anything else means the text is not such UTF-8.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      // The lead's low two bits are the character's top two bits and the continuation's low six
      // bits the rest: C3 A9 gives (0x03<<6)|0x29 = 0xE9.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      // Skips the continuation byte just used.
      ++i;
      continue;
    }
    return text;
  }
  return out;
}

// Turns each lone CR, lone LF and CR LF pair into exactly one CR LF. The extra size/20 reserved
// allows one added CR per twenty bytes; the string grows past that if needed.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 20);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // A CR followed by LF is one line end, so the LF is skipped rather than giving a second CR
      // LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns the exit code; out gets the dry-run list and the final count, err every diagnostic, each
// prefixed "flockview: ".
int RunEmailCommand(const EmailRequest& request, std::ostream& out, std::ostream& err,
                    platform::UserInteraction& ui, EmailCommandHooks hooks) {
  const std::string& database = request.database;
  const std::string& from = request.from;
  const std::string& subject = request.subject;
  const std::string& bodyPath = request.bodyPath;
  const std::string& also = request.also;
  const bool dryRun = request.dryRun;
  std::string body, error;
  // The body is read before any recipient work, so a missing body file fails without the database
  // being opened.
  if (!ReadSmallFile(bodyPath, body, error)) {
    err << "flockview: " << error << "\n";
    return 1;
  }
  std::vector<std::string> addresses;
  // A hook replaces the database entirely; database is then used only in the no-address message.
  if (hooks.recipients) {
    if (std::string why = hooks.recipients(addresses); !why.empty()) {
      err << "flockview: " << why << "\n";
      return 1;
    }
  } else {
    HsrRecordList records;
    HsrLoadOptions options;
    HsrLoadResult loaded = CHSRDatabase::Load(database, records, options, ui);
    if (!loaded.error.empty()) {
      err << "flockview: cannot read '" << database << "': " << loaded.error << "\n";
      return 1;
    }
    // HideResolved is read from the current user's settings; any non-zero number counts as on, and
    // the default 0 as off.
    const bool hideResolved = common::SettingsStore::Instance().ReadNumber(
                                  platform::Hive::CurrentUser, kFlockviewKey, "HideResolved", 0) != 0;
    std::vector<const CHSRRecord*> list;
    list.reserve(records.size());
    for (const auto& r : records) list.push_back(r.get());
    addresses = AddressesOf(list, hideResolved);
  }
  // Drops addresses without '@' and exact repeats, keeps first-seen order and caps the list at
  // kMaxRecipients.
  std::vector<std::string> recipients = CollectRecipients(addresses);

  // What was typed or written is read once here, into UTF-8 (UTF-8 as it is, with or without a
  // byte-order mark; anything else as Windows-1252), and travels as UTF-8 from here on.
  EmailMessage message{common::PersonText(from), common::PersonText(subject), WithCrLf(common::PersonText(body))};
  // The --also text is split into words by the run itself; a hook's post replaces the real gateway
  // when one is given.
  CEmailRun run(message, recipients, common::PersonText(also), hooks.post ? hooks.post : ServiceGatewayPost());
  // Total counts listed addresses plus --also words, so a database without addresses still sends
  // when --also names someone.
  if (run.Total() == 0) {
    err << "flockview: " << database << " holds no e-mail addresses and --also names none; nothing to send\n";
    return 1;
  }
  // The dry run prints the same words CEmailRun would send to, with control characters escaped so
  // each prints on one line.
  if (dryRun) {
    for (const std::string& r : recipients) out << common::EscapeControls(r) << "\n";
    std::string rest = common::PersonText(also);
    while (!rest.empty()) {
      std::string next;
      std::string word = FirstWord(rest, &next);
      if (!word.empty()) out << common::EscapeControls(word) << "\n";
      // When FirstWord consumes nothing the loop stops instead of repeating the same text forever.
      if (next.size() >= rest.size()) break;
      rest = next;
    }
    return 0;
  }
  // The log folder comes from the hook when set, else from the documents folder; the start time
  // names the log file.
  run.Start(hooks.logFolder.empty() ? EmailLogFolder() : hooks.logFolder, std::time(nullptr));
  platform::Progress progress;
  // There is no operator to ask here, so each failure is reported and sending goes on with the
  // next recipient; the loop ends on Done or Cancelled.
  for (;;) {
    CEmailRun::Result result = run.SendUntilFailure(progress);
    if (result.step != CEmailRun::Step::Failed) break;
    std::string text = result.errorText;
    const std::string suffix = kErrorSuffix;
    // The OK/Cancel sentence belongs to the window's error box, so it is cut off the end when
    // present: "Unknown user." plus the suffix prints as "Unknown user.".
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      text.resize(text.size() - suffix.size());
    }
    err << "flockview: not sent to " << result.address << ": " << text << "\n";
  }
  // Writes subject and message to the log and closes it; afterwards LogPath is empty if the log
  // could not be opened or written.
  run.Finish();
  out << "sent " << run.Sent() << " of " << run.Total() << " messages\n";
  if (run.Errors() != 0) {
    err << "flockview: " << run.Errors() << " of " << run.Total() << " messages were not sent; see the log "
        << (run.LogPath().empty() ? std::string("(none could be written)") : run.LogPath()) << "\n";
    return 1;
  }
  // A run without failures still exits 0 when no log was written, with only a warning.
  if (run.LogPath().empty()) err << "flockview: warning: the e-mail log could not be written\n";
  return 0;
}

}  // namespace flockview::email
