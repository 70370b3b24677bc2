#pragma once
// The mail gateway: checks a gateway form and delivers the message by SMTP to the configured relay,
// or, without a relay, into the Maildir <data>/mail (tmp/, new/, cur/).
//
// Replies are "OK" or "MSG " followed by a reason the program shows to its operator.
#include <mutex>
#include <string>

#include "service/formparser.h"
#include "service/serviceconfig.h"
#include "service/storagequota.h"

namespace service {

class MailGateway {
 public:
  struct Reply {
    int status = 200;   ///< HTTP status: 200 sent, 400 refused form, 403 refused address, 502 not
                        ///< delivered, 507 the Maildir spool is full
    std::string text;   ///< "OK" or "MSG " + reason
    std::string note;   ///< a line for the service log (no addresses or message text), or empty
  };

  explicit MailGateway(const ServiceConfig& config);

  /// Checks the form (to, from, subject, ver, agent, passwd, msg, msgid) and delivers the message.
  Reply Handle(const FormFields& form);

  /// A single plain address "local@domain.tld": no blanks, quotes, brackets, commas or line breaks.
  static bool IsPlainAddress(const std::string& address);
  /// Text whose bytes 128 and more are read as UTF-8 two-byte forms back to 8-bit (the program's
  /// encoding of its 8-bit text); false when another form occurs.
  /// The lower-case hexadecimal MD5 digest of the subject, "qorv" and the message.
  static std::string MessageId(const std::string& subject, const std::string& message);
  /// The Internet message (CRLF line ends) for one recipient.
  static std::string BuildMessage(const std::string& to, const std::string& from,
                                  const std::string& subjectUtf8, const std::string& bodyUtf8,
                                  const std::string& messageId, const std::string& mailer);

 private:
  bool DomainAllowed(const std::string& address) const;
  /// Empty on success; full is set when the spool has no room for the message.
  std::string DeliverToMaildir(const std::string& message, bool& full);
  std::string DeliverBySmtp(const std::string& to, const std::string& from,
                            const std::string& message);

  const ServiceConfig& config_;
  std::mutex mutex_;
  unsigned counter_ = 0;
  StorageQuota spoolQuota_;  ///< space the Maildir may take
};

}  // namespace service
