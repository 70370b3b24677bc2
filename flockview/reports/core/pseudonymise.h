#pragma once
// Records handed to outside consultants: the fields that name a person (login, name, e-mail and
// employee number) replaced by keyed pseudonyms, so the same person reads the same in every export
// made with the organisation's key and no one outside can tell who it is.
#include <string>

#include "flockview/reports/core/hsrrecord.h"

namespace flockview {

/// Replaces the record's network login, name, e-mail address, employee number and the product's user
/// numbers (RI, WI) by their pseudonyms under key (common::Pseudonym; login and e-mail are compared without case). The key
/// must pass common::IsPseudonymKey.
void PseudonymiseRecord(CHSRRecord& record, const std::string& key);

}  // namespace flockview
