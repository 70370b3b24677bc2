#include "service/serviceconfig.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "service/passwordhash.h"

namespace service {

namespace {

// The largest store cap accepted (1 PiB); 0 refuses every item.
constexpr long long kMaxStoreBytes = 1LL << 50;

// Strips spaces, tabs, carriage returns and line feeds from both ends; an all-blank text gives "".
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}


std::string Resolve(const std::string& folder, const std::string& path) {
  // Absolute paths, "-" and empty values pass unchanged; folder "/etc/x" with "data" gives
  // "/etc/x/data".
  if (path.empty() || path[0] == '/' || path == "-" || folder.empty()) return path;
  return folder + "/" + path;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long& out) {
  // Digits only, so no sign; at most 18 digits keeps atoll inside long long. "65536" for port
  // passes this test but fails the range.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  out = std::atoll(text.c_str());
  return out >= low && out <= high;
}

bool ParseFlag(const std::string& text, bool& out) {
  std::string v = common::AsciiLower(text);
  // Case-insensitive; an empty value counts as no.
  if (v == "yes" || v == "true" || v == "on" || v == "1") {
    out = true;
  } else if (v == "no" || v == "false" || v == "off" || v == "0" || v.empty()) {
    out = false;
  } else {
    return false;
  }
  return true;
}

// Splits on blanks, tabs and commas and lower-cases each word: "A.test, b.TEST" gives {"a.test",
// "b.test"}.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!current.empty()) words.push_back(common::AsciiLower(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) words.push_back(common::AsciiLower(current));
  return words;
}

}  // namespace

std::string ServiceConfig::PagesFolder() const {
  // Unset folders fall back to places under dataFolder.
  return pagesFolder.empty() ? dataFolder + "/pages" : pagesFolder;
}
std::string ServiceConfig::MailFolder() const { return dataFolder + "/mail"; }
std::string ServiceConfig::ReportFolder() const { return dataFolder + "/reports"; }
std::string ServiceConfig::UploadFolder() const { return dataFolder + "/uploads"; }
std::string ServiceConfig::LogPath() const {
  return logPath.empty() ? dataFolder + "/service.log" : logPath;
}

bool IsValidOrganisationId(const std::string& id) {
  // At most 64 letters, digits, '-', '_' or '.', never starting with '.': no '/' and never "." or
  // "..", and never a name IsTemporaryName would skip.
  if (id.empty() || id.size() > 64 || id[0] == '.') return false;
  for (char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool ParseServiceConfig(const std::string& text, const std::string& folder, ServiceConfig& config,
                        std::string& error) {
  std::string section;
  // Set only inside an organisation section and reset at each header.
  OrganisationConfig* organisation = nullptr;
  int lineNumber = 0;
  size_t pos = 0;
  // Returns false so that each check can end with return fail(...).
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    // Comment lines start with '#' or ';' once trimmed.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("unclosed section header");
      std::string name = Trim(line.substr(1, line.size() - 2));
      organisation = nullptr;
      std::string lower = common::AsciiLower(name);
      if (lower == "service" || lower == "mail") {
        section = lower;
      } else if (lower.rfind("organisation ", 0) == 0 || lower.rfind("organization ", 0) == 0) {
        // "organisation " and "organization " both have 13 characters, so the id follows them; it
        // keeps its case, being cut from name and not from lower.
        std::string id = Trim(name.substr(13));
        if (!IsValidOrganisationId(id)) return fail("invalid organisation identifier \"" + id + "\"");
        // The check covers organisations already in config as well as those earlier in the text.
        if (config.organisations.count(id)) return fail("organisation " + id + " given twice");
        section = "organisation";
        // operator[] creates the entry; a pointer into a std::map stays valid as later
        // organisations are added.
        organisation = &config.organisations[id];
        organisation->id = id;
      } else {
        return fail("unknown section [" + name + "]");
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    // Keys are case-insensitive; values keep their case. A key given twice keeps its last value.
    std::string key = common::AsciiLower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    long long number = 0;
    if (section == "service") {
      if (key == "listen") {
        config.listen = value;
      } else if (key == "port") {
        if (!ParseNumber(value, 0, 65535, number)) return fail("port must be 0 to 65535");
        config.port = static_cast<int>(number);
      } else if (key == "data") {
        config.dataFolder = Resolve(folder, value);
      } else if (key == "pages") {
        config.pagesFolder = Resolve(folder, value);
      } else if (key == "certificate") {
        config.certificate = Resolve(folder, value);
      } else if (key == "private_key") {
        config.privateKey = Resolve(folder, value);
      } else if (key == "max_body") {
        // max_body must lie between 1024 and 2^32 bytes.
        if (!ParseNumber(value, 1024, 1LL << 32, number)) return fail("max_body must be 1024 or more");
        config.maxBody = static_cast<size_t>(number);
      } else if (key == "max_uploads_bytes") {
        if (!ParseNumber(value, 0, kMaxStoreBytes, number)) {
          return fail("max_uploads_bytes must be a number of bytes");
        }
        config.maxUploadsBytes = static_cast<uint64_t>(number);
      } else if (key == "max_connections_per_client") {
        if (!ParseNumber(value, 1, 100000, number)) return fail("max_connections_per_client must be 1 to 100000");
        config.limits.maxPerAddress = static_cast<int>(number);
      } else if (key == "max_connections") {
        if (!ParseNumber(value, 1, 100000, number)) return fail("max_connections must be 1 to 100000");
        config.limits.maxConnections = static_cast<int>(number);
      } else if (key == "head_timeout") {
        if (!ParseNumber(value, 1, 3600, number)) return fail("head_timeout must be 1 to 3600 seconds");
        config.limits.headSeconds = static_cast<int>(number);
      } else if (key == "body_timeout") {
        if (!ParseNumber(value, 1, 86400, number)) return fail("body_timeout must be 1 to 86400 seconds");
        config.limits.bodySeconds = static_cast<int>(number);
      } else if (key == "log") {
        config.logPath = Resolve(folder, value);
      } else {
        return fail("unknown key " + key);
      }
    } else if (section == "mail") {
      if (key == "relay") {
        config.mailRelay = value;
      } else if (key == "starttls") {
        // ParseFlag writes into config directly.
        if (!ParseFlag(value, config.mailStartTls)) return fail("starttls must be yes or no");
      } else if (key == "allowed_domains") {
        config.mailAllowedDomains = Words(value);
      } else if (key == "envelope_sender") {
        config.mailEnvelopeSender = value;
      } else if (key == "max_spool_bytes") {
        if (!ParseNumber(value, 0, kMaxStoreBytes, number)) {
          return fail("max_spool_bytes must be a number of bytes");
        }
        config.maxSpoolBytes = static_cast<uint64_t>(number);
      } else {
        return fail("unknown key " + key);
      }
    } else if (section == "organisation" && organisation) {
      if (key != "password" && key != "submit_key") return fail("unknown key " + key);
      // Only text in the stored hash form is accepted, so a plain password is refused here.
      if (!IsPasswordHash(value)) {
        return fail(key + " must be a hash made with tenvora-service --hash-password, never the "
                          "password itself");
      }
      (key == "password" ? organisation->passwordHash : organisation->submitKeyHash) = value;
    } else {
      // A key before any section header ends up here.
      return fail("key outside a section");
    }
  }
  // submit_key is optional; password is required.
  for (const auto& [id, org] : config.organisations) {
    if (org.passwordHash.empty()) {
      error = "organisation " + id + " has no password";
      return false;
    }
  }
  if (config.certificate.empty() != config.privateKey.empty()) {
    error = "certificate and private_key go together";
    return false;
  }
  // An empty relay is allowed.
  if (!config.mailRelay.empty() && config.mailRelay.rfind("smtp://", 0) != 0 &&
      config.mailRelay.rfind("smtps://", 0) != 0) {
    error = "relay must be an smtp:// or smtps:// address";
    return false;
  }
  return true;
}

bool LoadServiceConfig(const std::string& path, ServiceConfig& config, std::string& error) {
  FILE* file = common::LoggedOpen(path, "rb");
  if (!file) {
    error = "cannot read the configuration file '" + path + "': " + std::strerror(common::LastOpenError());
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  common::LoggedClose(file);
  std::string folder = common::FolderOfPath(path);
  // A bare file name resolves relative paths against ".", giving "./data" for "data".
  if (folder.empty()) folder = ".";
  if (!ParseServiceConfig(text, folder, config, error)) {
    error = path + ", " + error;
    return false;
  }
  return true;
}

}  // namespace service
