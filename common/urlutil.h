#pragma once
// Form-value encoding and decoding, web address tests and opening an address in the browser.
// Text is 8-bit bytes throughout.
#include <string>
#include <vector>

namespace common {

/// Percent-encodes a form value in place. Kept as they are: "!", "'", "(", ")", "*", "-", ".",
/// digits, capital letters, "\" and every byte from "^" (0x5E) to 0x7F. With utf8 set a byte of 128
/// or more becomes its two-byte UTF-8 form ("%c3%a9" for 0xE9); every other byte becomes "%" and two
/// lower-case hexadecimal digits (a space becomes "%20", "&" becomes "%26").
void UrlEncode(std::string& text, bool utf8);

/// Decodes in place, left to right: "%" and two hexadecimal digits become that byte (a character that
/// is not a hexadecimal digit counts as 0); with utf8 set, a value of 128 or more followed by a second
/// escape becomes one byte ((first & 0x0F) * 64 + (second & 0x3F)); "&amp;" (any case) becomes "&" and
/// "&nbsp;" (any case) a space; "+" is left alone. Returns the new length.
size_t UrlDecode(std::string& text, bool utf8);

/// One field of a form body.
struct FormField {
  std::string name;
  std::string value;
  bool utf8 = false;  ///< encode bytes of 128 and more as UTF-8 (message texts)
};

/// "name=value&name=value" with every value percent-encoded (UrlEncode), so a value holding "&" or
/// "=" can never add a field. Names are written as they are (they are fixed keys).
std::string BuildFormBody(const std::vector<FormField>& fields);

/// True when the address starts with "http://" or "https://" (any case).
bool IsWebAddress(const std::string& address);

/// The three maker domains (lower-case): the string values "MakerDomain1" to "MakerDomain3" of key
/// "Software\\Tenvora\\Reporting" (kMakerServiceKey), current user first, then the machine; each one
/// not set takes its default ("tenvora.com", "tenvora.net", "tenvora.org").
std::vector<std::string> MakerDomains();

/// Setting names and defaults of the three maker domains.
extern const char* const kMakerDomainSettings[3];
extern const char* const kMakerDomainDefaults[3];

/// True when the address is a web address whose host is one of the maker domains or ends with "."
/// and one of them. The host is taken without user information, port, path, query or fragment; an
/// address with a backslash before its path is never the maker's (readers disagree on its host).
bool IsMakerAddress(const std::string& address);
/// The same test against a given list of domains (lower-case).
bool IsMakerAddress(const std::string& address, const std::vector<std::string>& domains);

/// How OpenInBrowser treats the address.
enum class BrowserStyle {
  Standard,  ///< a local Windows path ("c:...") becomes a "file:///" address
  Wardroom,  ///< no "file:///"; for a Firefox browser the address is cut at its first "#"
};

/// Opens an address or a local file in the user's browser. With useBrowser the browser program
/// ($BROWSER, first entry) is started with the address as its one argument; when that is not set or
/// fails, the desktop's handler opens it. Returns an empty text on success, else why not.
std::string OpenInBrowser(const std::string& addressOrPath, bool useBrowser,
                          BrowserStyle style = BrowserStyle::Standard);

}  // namespace common
