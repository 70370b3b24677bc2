// Registry hive files: whatever a hive file holds, a registry reads it without crashing, and after
// one write of a value another registry reads back from the rewritten file exactly what the first
// one holds (keys, values and the lines it keeps as they stand).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  // One folder for the whole run, removed when the run ends.
  static const struct Folder {
    std::string path;
    Folder() {
      path = (std::filesystem::temp_directory_path() / "fuzz-reghive-XXXXXX").string();
      if (!::mkdtemp(path.data())) std::abort();
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  const std::string& dir = folder.path;
  const std::string user = dir + "/user.reg", machine = dir + "/machine.reg";
  {
    std::ofstream out(user, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) std::abort();
  }
  Registry first(user, machine);
  first.Export(Hive::CurrentUser, "");
  if (first.SetNumber(Hive::CurrentUser, "Software\\Fuzz", "Written", 1) != kRegOk) std::abort();
  const std::string held = first.Export(Hive::CurrentUser, "");
  Registry second(user, machine);
  if (second.Export(Hive::CurrentUser, "") != held) std::abort();
  return 0;
}
