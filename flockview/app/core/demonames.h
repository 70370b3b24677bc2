#pragma once
// The fixed tables from which the demo company's employees are drawn.

namespace flockview {

constexpr int kDemoFirstNameCount = 630;
constexpr int kDemoLastNameCount = 1000;
constexpr int kDemoLocationCount = 9;
constexpr int kDemoDepartmentCount = 9;

/// Given names in upper case ("JAMES", "JOHN", ...).
extern const char* const kDemoFirstNames[kDemoFirstNameCount];
/// Family names in upper case ("SMITH", "JOHNSON", ...).
extern const char* const kDemoLastNames[kDemoLastNameCount];
/// Office locations, as shown.
extern const char* const kDemoLocations[kDemoLocationCount];
/// Departments, as shown.
extern const char* const kDemoDepartments[kDemoDepartmentCount];

}  // namespace flockview
