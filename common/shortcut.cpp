/*
 * Reads, opens and writes desktop-entry launchers. OpenFileOrShortcut sends a path one of three
 * ways. A ".desktop" file is parsed by ReadLauncher (values unescaped, Exec split by SplitExec);
 * its URL then goes to the desktop, or LauncherArguments merges its Exec with the SplitParameters
 * result and StartProgram spawns that vector. A program file is spawned directly with the
 * parameters, and anything else goes to the desktop handler. CreateShortcut works the other way:
 * it builds entry text with QuoteExecArgument, FileAddress and EscapeValue and writes it at
 * LauncherPath. Failures come back as message text, success as an empty string.
 */
#include "common/shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/asciistring.h"
#include "common/fileutils.h"
#include "platform/shell.h"
#include "platform/winpath.h"

namespace common {

namespace {

// Paths in Windows form are converted; any other path is used unchanged.
std::string NativePath(const std::string& path) {
  return platform::IsWindowsPath(path) ? platform::ToNativePath(path) : path;
}

// Appends the whole file to bytes in 4096-byte chunks; false when the file cannot be opened or a
// read error ended the loop.
bool ReadWhole(const std::string& path, std::string& bytes) {
  FILE* file = LoggedOpen(path, "rb");
  if (!file) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  // fread returning 0 means either end of file or an error; ferror tells them apart before the
  // file is closed.
  bool ok = !std::ferror(file);
  LoggedClose(file);
  return ok;
}

// A program file: a regular file with an executable bit that starts as an ELF image or a "#!"
// script. Documents on file systems that mark every file executable are not run.
bool IsProgramFile(const std::string& path) {
  struct stat st {};
  // Directories, devices and files this process may not execute are rejected before the file is
  // opened.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    return false;
  }
  FILE* file = LoggedOpen(path, "rb");
  if (!file) return false;
  // Zeroed, and the checks look at n, so a file shorter than four bytes is judged only on the
  // bytes actually read.
  char head[4] = {0, 0, 0, 0};
  size_t n = std::fread(head, 1, sizeof head, file);
  LoggedClose(file);
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

// Undoes the escapes of a desktop entry string value: \s \n \t \r \\.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has no following character and is copied as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      char c = value[++i];
      switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash, so "\q" stays "\q".
        default: out += '\\'; out += c; break;
      }
    } else {
      out += value[i];
    }
  }
  return out;
}

// Inverse of UnescapeValue for backslash, newline, tab and carriage return; spaces are written as
// they are, not as "\s".
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Splits an Exec value (after UnescapeValue): blanks separate; inside double quotes a backslash
// takes the next character literally.
std::vector<std::string> SplitExec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, have = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (inQuotes) {
      if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == '"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      // have is set at the opening quote, so "" yields an empty argument instead of nothing.
      inQuotes = true;
      have = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  if (have) args.push_back(current);
  return args;
}

// One argument as an Exec value wants it: quoted when it holds a reserved character, "%" doubled.
std::string QuoteExecArgument(const std::string& arg) {
  std::string text;
  for (char c : arg) {
    text += c;
    // Doubled first so that LauncherArguments, which turns "%%" back into "%", restores it: "50%"
    // is stored as "50%%".
    if (c == '%') text += '%';
  }
  // An empty argument is not plain, so it is written as "" and SplitExec still yields it.
  bool plain = !text.empty() && text.find_first_of(" \t\n\"'\\><~|&;$*?#()`=") == std::string::npos;
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) {
    // SplitExec drops these backslashes again inside quotes: a"b is written "a\"b" and reads back
    // as a"b.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string FileAddress(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    // Every other byte becomes %XX, one byte at a time: a space becomes %20; "/" is kept, so the
    // path keeps its separators.
    if (std::isalnum(c) || std::strchr("/-._~!$'()*+,;=:@", ch)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return "Nothing to start";
  platform::SpawnResult started = platform::Spawn(argv);
  // The spawn's own error text is preferred; a generic message naming the program is used only
  // when that text is empty.
  return started.ok ? std::string() : (started.error.empty() ? "Cannot start " + argv[0] : started.error);
}

}  // namespace

bool ReadLauncher(const std::string& path, Launcher& launcher, std::string* error) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) {
    if (error) *error = LastOpenText();
    return false;
  }
  // Reset only after the read succeeds, so a file that cannot be read leaves the caller's launcher
  // as it was.
  launcher = Launcher();
  bool inEntry = false, sawEntry = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only keys inside a "[Desktop Entry]" group count; any other group header stops reading
      // until the next entry header.
      inEntry = line == "[Desktop Entry]";
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    size_t first = value.find_first_not_of(' ');
    value = first == std::string::npos ? std::string() : value.substr(first);
    value = UnescapeValue(value);
    if (key == "Type") launcher.type = value;
    else if (key == "Name") launcher.name = value;
    else if (key == "Comment") launcher.comment = value;
    else if (key == "Exec") launcher.exec = SplitExec(value);
    else if (key == "URL") launcher.url = value;
  }
  // A group without known keys still succeeds with empty fields; only a file with no entry group
  // at all fails.
  if (!sawEntry) {
    if (error) *error = "No desktop entry in " + path;
    return false;
  }
  return true;
}

// Example: -o "C:\My Files\a.txt" gives -o and C:\My Files\a.txt; a quote inside a word only
// toggles, so a"b c"d is one argument, ab cd.
std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, have = false;
  for (char c : parameters) {
    if (c == '"') {
      inQuotes = !inQuotes;
      have = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  if (have) args.push_back(current);
  return args;
}

std::vector<std::string> LauncherArguments(const Launcher& launcher,
                                           const std::vector<std::string>& parameters) {
  std::vector<std::string> argv;
  bool fileCodes = false;
  // The whole Exec is scanned first, because any file code anywhere decides whether parameters are
  // merged or replace the arguments.
  for (const std::string& arg : launcher.exec) {
    if (arg == "%f" || arg == "%u" || arg == "%F" || arg == "%U") fileCodes = true;
  }
  for (size_t i = 0; i < launcher.exec.size(); ++i) {
    const std::string& arg = launcher.exec[i];
    // Example: Exec viewer --safe with parameter x.txt keeps only viewer here and appends x.txt
    // below, giving viewer x.txt.
    if (i > 0 && !fileCodes && !parameters.empty()) break;  // given parameters replace the launcher's
    if (arg == "%f" || arg == "%u") {
      // With no parameters the code vanishes instead of leaving an empty argument; extra
      // parameters are ignored.
      if (!parameters.empty()) argv.push_back(parameters.front());
      continue;
    }
    if (arg == "%F" || arg == "%U") {
      argv.insert(argv.end(), parameters.begin(), parameters.end());
      continue;
    }
    if (arg == "%i" || arg == "%k") continue;
    if (arg == "%c") {
      argv.push_back(launcher.name);
      continue;
    }
    std::string text;
    for (size_t k = 0; k < arg.size(); ++k) {
      // "%%" gives "%", "%x" is removed, and a lone "%" at the end is kept: "--size=50%%" becomes
      // --size=50%.
      if (arg[k] == '%' && k + 1 < arg.size()) {
        if (arg[k + 1] == '%') text += '%';
        ++k;  // any other field code inside an argument drops out
      } else {
        text += arg[k];
      }
    }
    argv.push_back(text);
  }
  // With an empty Exec nothing is appended, so argv stays empty and StartProgram reports that
  // there is nothing to start.
  if (!fileCodes && !parameters.empty() && !launcher.exec.empty()) {
    argv.insert(argv.end(), parameters.begin(), parameters.end());
  }
  return argv;
}

std::string OpenFileOrShortcut(const std::string& path, const std::string& parameters) {
  if (path.empty()) return "No file to open";
  std::string native = NativePath(path);
  std::vector<std::string> params = SplitParameters(parameters);
  // Launchers are recognised by suffix alone, in any letter case, before the existence check
  // below.
  if (EndsWithNoCase(native, ".desktop")) {
    Launcher launcher;
    std::string error;
    if (!ReadLauncher(native, launcher, &error)) return error;
    // A Link entry ignores Exec and the parameters.
    if (launcher.type == "Link") {
      if (launcher.url.empty()) return "The launcher " + native + " has no address";
      return platform::OpenWithDesktop(launcher.url);
    }
    if (launcher.exec.empty()) return "The launcher " + native + " has no program";
    return StartProgram(LauncherArguments(launcher, params));
  }
  if (access(native.c_str(), F_OK) != 0) return "Cannot find " + native;
  if (IsProgramFile(native)) {
    // The native path is argv[0], so the program is started by path, with no search.
    std::vector<std::string> argv{native};
    argv.insert(argv.end(), params.begin(), params.end());
    return StartProgram(argv);
  }
  return platform::OpenWithDesktop(native);
}

std::string LauncherPath(const std::string& shortcutPath) {
  std::string path = NativePath(shortcutPath);
  // Example: "App.LNK" becomes "App.desktop"; any other suffix is kept unchanged.
  if (EndsWithNoCase(path, ".lnk")) path = path.substr(0, path.size() - 4) + ".desktop";
  return path;
}

std::string CreateShortcut(const std::string& targetPath, const std::string& shortcutPath,
                           const std::string& description) {
  if (targetPath.empty() || shortcutPath.empty()) return "No target or no shortcut path";
  std::string target = NativePath(targetPath);
  std::string path = LauncherPath(shortcutPath);
  std::string name = description.empty() ? FileNameOfPath(target) : description;
  std::string text = "[Desktop Entry]\n";
  // The target is first quoted for Exec and then escaped for the entry, the reverse of
  // ReadLauncher's unescape then split. A missing target is no program file and becomes a Link.
  if (IsProgramFile(target)) {
    text += "Type=Application\n";
    text += "Exec=" + EscapeValue(QuoteExecArgument(target)) + "\n";
  } else {
    text += "Type=Link\n";
    text += "URL=" + EscapeValue(FileAddress(target)) + "\n";
  }
  text += "Name=" + EscapeValue(name) + "\n";
  if (!description.empty()) text += "Comment=" + EscapeValue(description) + "\n";
  int error = WriteFileReplacing(path, text);
  if (error != 0) return "Cannot write " + path + ": " + std::strerror(error);
  // The written launcher is given mode 0755.
  chmod(path.c_str(), 0755);
  return {};
}

}  // namespace common
