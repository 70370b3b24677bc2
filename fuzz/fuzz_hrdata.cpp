// HR data text and access rights text: reading never crashes, rows keep their limits and the
// rights keep at most 30 rules.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "flockview/app/core/accessrights.h"
#include "flockview/app/core/hrdata.h"
#include "flockview/app/core/usertable.h"
#include "platform/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace flockview;
  std::string text(reinterpret_cast<const char*>(data), size);
  platform::Progress quiet;
  UserTableConfig config;
  CUserTable table;
  // The first line doubles as the operator's rights text.
  std::string rightsText = text.substr(0, text.find('\n'));
  CHRData::ReadText(text, table, config,
                    [&] { table.SetRights(std::make_unique<CAccessRights>(rightsText, table.Header())); },
                    quiet);
  if (table.Header().size() > 16) std::abort();
  for (const auto& row : table.Rows()) {
    if (row->Login().empty()) std::abort();
    if (table.FindRow(row->Login()) == nullptr) std::abort();
  }
  CAccessRights rights(text, table.Header());
  if (rights.Rules().size() > CAccessRights::kMaxRules) std::abort();
  rights.DescribeAccess();
  CAccessRights::OperatorLine(text, "operator");
  return 0;
}
