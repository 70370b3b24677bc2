#include "flockview/reports/core/pseudonymise.h"

#include "common/pseudonym.h"

namespace flockview {

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

void PseudonymiseRecord(CHSRRecord& record, const std::string& key) {
  record.SetNetworkLogin(common::Pseudonym(key, "login", Lower(std::string(record.NetworkLogin()))));
  record.SetName(common::Pseudonym(key, "name", record.Name()));
  record.SetEmailAddress(common::Pseudonym(key, "email", Lower(std::string(record.EmailAddress()))));
  record.SetEmployeeId(common::Pseudonym(key, "employee", record.EmployeeId()));
  // The monitoring product's own user numbers name the person as surely as the login does.
  record.SetProductUserId(common::Pseudonym(key, "product-id", record.ProductUserId()));
  record.SetWellnessId(common::Pseudonym(key, "wellness-id", record.WellnessId()));
}

}  // namespace flockview
