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
  record.networkLogin = common::Pseudonym(key, "login", Lower(record.networkLogin));
  record.name = common::Pseudonym(key, "name", record.name);
  record.emailAddress = common::Pseudonym(key, "email", Lower(record.emailAddress));
  record.employeeId = common::Pseudonym(key, "employee", record.employeeId);
  // The monitoring product's own user numbers name the person as surely as the login does.
  record.productUserId = common::Pseudonym(key, "product-id", record.productUserId);
  record.wellnessId = common::Pseudonym(key, "wellness-id", record.wellnessId);
}

}  // namespace flockview
