// The small text files (line files of "key|value" lines, text files read line by line, launcher
// files): reading never crashes and stays inside the readers' limits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/linefile.h"
#include "common/shortcut.h"
#include "common/textfile.h"

namespace {

// The input as a file of this process (the readers take paths).
const std::string& InputPath() {
  static const std::string path = "/tmp/fuzz-textfiles-" + std::to_string(::getpid()) + ".txt";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  common::LineFile lines(path);
  if (lines.Count() > common::LineFile::kMaxLines) std::abort();
  for (const std::string& line : lines.Lines())
    if (line.size() > common::LineFile::kMaxLineLength) std::abort();
  (void)lines.Value("Key", "");
  (void)lines.Number("Key", 0);

  common::TextFile text;
  if (text.Open(path, common::TextFile::kRead)) {
    size_t total = 0;
    for (;;) {
      std::string line = text.ReadLine();
      if (text.GetStatus() != common::TextFile::kLineRead) break;
      if (line.size() > common::TextFile::kMaxLineLength) std::abort();
      total += line.size();
      if (total > size) std::abort();  // never more text than the file holds
    }
    text.Close();
  }

  common::Launcher launcher;
  std::string error;
  (void)common::ReadLauncher(path, launcher, &error);
  (void)common::SplitParameters(std::string(reinterpret_cast<const char*>(data), size));
  std::remove(path.c_str());
  return 0;
}
