#pragma once
// The maker's web service: the fixed paths and form keys the programs use, and where the service is.
//
// Where: MakerServiceBase() gives scheme and host ("https://service.tenvora.com" unless set). It is
// taken, first found wins, from the environment variable TENVORA_SERVICE_BASE, the current user's
// registry value "ServiceBase" of key "Software\\Tenvora\\Reporting", the same value in the machine
// hive, and else the default. A base is accepted only as "https://host[:port]", or as
// "http://host[:port]" when the host is the local machine (127.x.x.x, localhost, [::1]) so that an
// access password never travels in the clear to another machine; a trailing "/" is dropped. An
// unacceptable setting is ignored (the next source counts).
#include <string>

namespace common {

// ---- Where the service is ----

extern const char* const kMakerServiceDefaultBase;  ///< "https://service.tenvora.com"
extern const char* const kMakerServiceKey;          ///< "Software\\Tenvora\\Reporting"
extern const char* const kMakerServiceValue;        ///< "ServiceBase"
extern const char* const kMakerServiceEnv;          ///< "TENVORA_SERVICE_BASE"

/// Scheme and host (and port) of the service, without a trailing "/".
std::string MakerServiceBase();
/// The accepted form of a base ("https://h[:p]", or "http://" for the local machine), or empty when
/// the text is not acceptable.
std::string NormalizeServiceBase(const std::string& text);
/// MakerServiceBase() + path.
std::string MakerServiceUrl(const std::string& path);

// ---- Paths on the service ----

extern const char* const kReportDownloadPath;   ///< "/cgi-bin/hsr902.cgi"; requested with a "?" after it
extern const char* const kMailGatewayPath;      ///< "/cgi-bin/mailgatex2.php"
extern const char* const kCrashUploadPath;      ///< "/cgi-bin/errtrack.php"
extern const char* const kPrivacyPagePath;      ///< "/support/privacyerr.php"
extern const char* const kSoloviewHelpPath;     ///< "/help/Soloview/" followed by a page name
extern const char* const kInterpretDataPage;    ///< "/interpdata.htm"
extern const char* const kDataLevelsHelpPage;   ///< "/help/helpdlrr.htm"
extern const char* const kFlockviewHelpPage;    ///< "/help/Flockview/" (Flockview's online help)
extern const char* const kHomePage;             ///< "/"

/// User agent of the programs' form posts: "Flockview".
extern const char* const kServiceUserAgent;

// ---- Form keys ----

// Report download: orgid, password, req (organisation identifier, access password, request counter).
extern const char* const kFormOrgId;
extern const char* const kFormPassword;
extern const char* const kFormRequest;
// Mail gateway: to, from, subject, ver, agent, passwd (six digits), msg, msgid.
extern const char* const kFormTo;
extern const char* const kFormFrom;
extern const char* const kFormSubject;
extern const char* const kFormVersion;
extern const char* const kFormAgent;
extern const char* const kFormMailPassword;
extern const char* const kFormMessage;
extern const char* const kFormMessageId;

/// "orgid=..&password=..&req=N" with every value percent-encoded.
std::string ReportDownloadForm(const std::string& orgId, const std::string& password, int request);

struct MailGatewayRequest {
  std::string to, from, subject, version, agent;
  int password = 0;  ///< sent as six digits, zero-padded
  std::string message, messageId;
};
/// The mail gateway's message identifier: the lower-case hexadecimal MD5 digest of the subject,
/// "qorv" and the message, as entered (8-bit, before encoding). The same for every recipient.
std::string MailMessageId(const std::string& subject, const std::string& message);
/// The identifier of a message whose texts are UTF-8 (8-bit texts are read as Windows-1252): over
/// their 8-bit form when every character of both lies below U+0100 (as the gateway reads such
/// texts), else over their UTF-8 bytes.
std::string MailMessageIdOfText(const std::string& subject, const std::string& message);

/// "to=..&from=..&subject=..&ver=..&agent=..&passwd=NNNNNN&msg=..&msgid=.." with every value
/// percent-encoded, addresses included. Subject and message go as UTF-8: UTF-8 text byte for byte,
/// other text read as Windows-1252 first.
std::string MailGatewayForm(const MailGatewayRequest& request);

}  // namespace common
