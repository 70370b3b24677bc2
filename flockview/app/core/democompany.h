#pragma once
// The demo company: an invented workforce for demo mode. Its HR library "demouserlib.txt" and one user
// data file per employee, each with a year of invented daily records (weekends idle), are written into
// the work folder; the group database is then built from them like from real data.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/dailyrecord.h"
#include "platform/progress.h"

namespace platform {
class UserInteraction;
}

namespace flockview {

class CAppConfig;

/// The company sizes offered: small, medium and large.
constexpr int kDemoSizes[3] = {75, 500, 3000};
/// Size of a keyboard usage file.
constexpr size_t kDemoKeyboardBlockSize = 5132;
/// The demo company's mail domain.
extern const char* const kDemoMailDomain;       // "demo-inc.example"
/// The supervisor of the first employees.
extern const char* const kDemoFirstSupervisor;  // "Pat Morgan"

/// One invented employee.
struct DemoEmployee {
  std::string login, fullName, email, employeeId, location, department, status, supervisor;
};

class CDemoCompany {
 public:
  /// A generator writing into the configuration's work folder (config and ui not owned).
  CDemoCompany(CAppConfig& config, platform::UserInteraction& ui);

  /// Asks for the number of employees (the size dialog); a result below 10 means 75. Default: 75.
  std::function<int()> chooseSize;
  /// Answers "keep the demo company made today with this many users?" instead of asking the operator
  /// (default: ask through the interaction).
  std::function<bool(int users)> useExisting;
  /// Deletes what the program put in the work folder before a new company is made (default: none).
  std::function<void()> clearWorkFolder;
  /// Seed of the random numbers (default: the current time).
  std::function<uint32_t()> seed;
  /// "Now": the last record of every employee is dated at this time (0: the clock).
  int64_t now = 0;
  /// Where making a company shows its count of employees written (not owned; may be null).
  platform::Progress* progress = nullptr;

  /// Keeps a library made today when useExisting (or the operator) agrees, else clears the work folder and makes a new
  /// company of the chosen size. Returns the library path.
  std::string Prepare();
  /// Makes a company of that many employees; returns "" or why not. Most employees get a keyboard
  /// usage file (login + ".kuf") and some a file of health status reports (login + ".hsr"); the
  /// first employee of the library always gets both and a middling load, so that one page shows
  /// every graph with values in more than one level band, both keyboard maps and report dates.
  std::string Generate(int employees);
  /// work folder + "/demouserlib.txt".
  std::string LibraryPath();

  /// The login of a first and last name: first letter of the first name and the last name in lower
  /// case; a login already given becomes login + a counter (1, 2, ... growing with every clash).
  /// taken is the space-separated list of logins given so far.
  static std::string MakeLogin(const std::string& first, const std::string& last, std::string& taken,
                               int& clashCounter);
  /// "Ann" from "ANN".
  static std::string Capitalised(const std::string& upper);

  /// Writes one employee's user data file with 365 daily records, the last dated at now, from traits
  /// drawn for the employee (work pattern, shares of keyboard and pointer use, rates, strain,
  /// compliance and others).
  std::string WriteUserDataFile(const std::string& path, const DemoEmployee& employee);
  /// Writes the keyboard usage file (5132 bytes) of the employee whose data file was written last:
  /// key frequencies of office typing varied per employee, hold times around the employee's own.
  std::string WriteKeyboardFile(const std::string& path);
  /// Writes one to four health status reports of the employee over the last year, the newest within
  /// the last four weeks.
  std::string WriteReportFile(const std::string& path, const DemoEmployee& employee);

  /// The next random number, 0..32767.
  int Rand();
  /// A random number from lo to hi.
  double Uniform(double lo, double hi);

 private:
  // What the keyboard file takes over from the employee's data file.
  struct KeyboardTraits {
    int intensity = 120;
    double textShare = 0.7;
    uint64_t keystrokes = 0;
  };
  KeyboardTraits traits_;
  bool showcase_ = false;  // the employee being written is the library's first
  CAppConfig& config_;
  platform::UserInteraction& ui_;
  std::mt19937 random_;
};

}  // namespace flockview
