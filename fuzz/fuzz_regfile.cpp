// Registry file text: parsing never crashes, and every value read back writes out and parses again
// to the same name and value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/regtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& e : regtext::Parse(text)) {
    if (e.kind != regtext::Entry::SetValue) continue;
    std::string line = regtext::FormatValue(e.name, e.value);
    auto again = regtext::Parse("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n" + line + "\n");
    if (again.size() != 3 || again[2].kind != regtext::Entry::SetValue || again[2].name != e.name ||
        !(again[2].value == e.value))
      std::abort();
  }
  return 0;
}
