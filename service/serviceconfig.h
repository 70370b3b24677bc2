#pragma once
// The service's configuration file: an INI-style text of "[section]" headers and "key = value"
// lines ("#" or ";" starts a comment line).
//
//   [service]
//   listen = 127.0.0.1          address to listen on
//   port = 8080                 0 picks a free port
//   data = /var/lib/tenvora-service
//   pages = <data>/pages        files served for GET (help pages, home page)
//   certificate = cert.pem      with private_key: HTTPS; both empty: plain HTTP
//   private_key = key.pem
//   max_body = 8388608          largest request body in bytes
//   max_uploads_bytes = 1073741824   most space the crash uploads (<data>/uploads) may take;
//                               an upload that would pass it is refused with 507;
//                               0 refuses every upload
//   max_connections = 2048      connections held at once
//   max_connections_per_client = 32  connections one client address may hold at once
//   head_timeout = 10           seconds the whole request head may take to arrive
//   body_timeout = 120          seconds the whole request body may take after the head
//   log = <data>/service.log    one line per request; "-" for standard error only
//
//   [mail]
//   relay = smtp://mail.example.org:25   empty: messages go to the Maildir <data>/mail
//   starttls = yes              require STARTTLS on the relay connection
//   allowed_domains = example.org example.com
//                               sender and recipient must be in one of these (or a subdomain);
//                               empty: any address with a Maildir spool, none with a relay
//   envelope_sender = bounces@example.org   SMTP envelope sender (default: the form's sender)
//   max_spool_bytes = 1073741824     most space the Maildir <data>/mail may take; a message that
//                               would pass it is refused ("MSG" and the reason, status 507)
//
//   [organisation ACME]
//   password = pbkdf2-sha256$...   hash of the access password (tenvora-service --hash-password)
//   submit_key = pbkdf2-sha256$... hash of the key report submissions carry
//
// Relative paths are taken from the folder of the configuration file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service/connectionguard.h"

namespace service {

struct OrganisationConfig {
  std::string id;
  std::string passwordHash;   ///< report download and pull
  std::string submitKeyHash;  ///< report submission; empty: submissions refused
};

struct ServiceConfig {
  std::string listen = "127.0.0.1";
  int port = 8080;
  std::string dataFolder;
  std::string pagesFolder;  ///< empty: <data>/pages
  std::string certificate;
  std::string privateKey;
  size_t maxBody = 8 * 1024 * 1024;
  uint64_t maxUploadsBytes = 1ULL << 30;  ///< space <data>/uploads may take (see StorageQuota)
  ConnectionLimits limits;  ///< connections, deadlines (plain HTTP; see GuardedServer)
  std::string logPath;  ///< empty: <data>/service.log; "-": standard error only

  std::string mailRelay;
  bool mailStartTls = false;
  std::vector<std::string> mailAllowedDomains;
  std::string mailEnvelopeSender;
  uint64_t maxSpoolBytes = 1ULL << 30;  ///< space the Maildir <data>/mail may take

  std::map<std::string, OrganisationConfig> organisations;  ///< by identifier

  std::string PagesFolder() const;
  std::string MailFolder() const;
  std::string ReportFolder() const;
  std::string UploadFolder() const;
  std::string LogPath() const;
};

/// True when the text can be an organisation identifier: 1 to 64 letters, digits, "-", "_" or ".",
/// not starting with ".".
bool IsValidOrganisationId(const std::string& id);

/// Reads a configuration text; folder resolves relative paths. False with a reason (line number
/// included) on an unknown section or key, a bad number or size, a password stored in the clear, or an
/// invalid organisation identifier.
bool ParseServiceConfig(const std::string& text, const std::string& folder, ServiceConfig& config,
                        std::string& error);
/// Reads the configuration file.
bool LoadServiceConfig(const std::string& path, ServiceConfig& config, std::string& error);

}  // namespace service
