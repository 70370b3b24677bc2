#include "soloview/cli/headless.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "common/dailycsv.h"
#include "common/fileutils.h"
#include "common/localcalendar.h"
#include "common/userdatafile.h"
#include "platform/safewrite.h"

namespace soloview {

namespace {

using Operands = std::vector<std::string>;

struct Streams {
  std::ostream& out;
  std::ostream& err;
};

// One headless mode: its option, the operands it takes, a line of help and the work.
struct Mode {
  const char* option;
  const char* operands;
  const char* help;
  size_t operandCount;
  int (*run)(const Operands& operands, Streams& io);
};

std::string DateText(uint32_t t) { return common::FormatLocal(t, "%Y/%m/%d"); }

// Every mode opens its user data file here (the place for checks that must come before a file is
// shown, such as the access password).
bool LoadUserData(const std::string& path, bool repair, common::UserDataFile& file, Streams& io,
                  const char* doing) {
  const std::string error = file.Load(path, repair);
  if (error.empty()) return true;
  io.err << "soloview: cannot " << doing << " '" << path << "': " << error << "\n";
  return false;
}

int ExportCsv(const Operands& operands, Streams& io) {
  const std::string& in = operands[0];
  const std::string& outPath = operands[1];
  common::UserDataFile file;
  if (!LoadUserData(in, false, file, io, "read")) return 1;
  if (file.Count() == 0) {
    io.err << "soloview: There are no records loaded to export.\n";
    return 1;
  }
  const int error = common::DailyCsv::WriteFile(outPath, file.Records(), common::DailyCsv::kDailyMode);
  if (error) {
    io.err << "soloview: Failed to create '" << outPath << "' while trying to export data. ("
           << platform::ErrnoWords(error) << ")\n";
    return 1;
  }
  io.out << "Exported " << file.Count() << " records to " << outPath << "\n";
  return 0;
}

int Info(const Operands& operands, Streams& io) {
  common::UserDataFile file;
  if (!LoadUserData(operands[0], false, file, io, "read")) return 1;
  const bool any = file.Count() > 0;
  io.out << "Profile name: " << file.ProfileName() << "\n"
         << "Windows user name: " << file.WindowsUserName() << "\n"
         << "Employee ID: " << file.EmployeeId() << "\n"
         << "Department: " << file.Department() << "\n"
         << "Location: " << file.Location() << "\n"
         << "Organization: " << file.Organization() << "\n"
         << "Version: " << file.VersionText() << "\n"
         << "Records: " << file.Count() << "\n"
         << "First date: " << (any ? DateText(file.Record(0).Date) : "none") << "\n"
         << "Last date: " << (any ? DateText(file.Record(file.Count() - 1).Date) : "none") << "\n"
         << "Portable: " << (file.IsPortable() ? "yes" : "no") << "\n"
         << "Damaged records: " << (file.FoundCorruption() ? "yes" : "no") << "\n";
  return 0;
}

int Repair(const Operands& operands, Streams& io) {
  common::UserDataFile file;
  if (!LoadUserData(operands[0], true, file, io, "repair")) return 1;
  if (file.Repaired()) {
    io.out << "Repaired " << operands[0] << ": damaged records removed, " << file.Count()
           << " records kept\n";
  } else {
    io.out << "No damaged records in " << operands[0] << " (" << file.Count() << " records)\n";
  }
  return 0;
}

int Help(const Operands&, Streams& io);

// The modes, in the order --help lists them. A new mode is one more row.
const Mode kModes[] = {
    {"--export-csv", "IN.tid OUT.csv", "write the daily records of IN.tid as CSV (daily format)", 2,
     ExportCsv},
    {"--info", "IN.tid", "show the header texts, record count, first and last date, portable flag", 1,
     Info},
    {"--repair", "IN.tid", "rewrite IN.tid without its damaged records", 1, Repair},
    {"--help", "", "show this list", 0, Help},
};

int Help(const Operands&, Streams& io) {
  io.out << "Usage: soloview [PATH.tid | TENVORA PATH.tid]   open the viewer\n"
         << "       soloview MODE ...                        work without a window:\n";
  for (const Mode& m : kModes) {
    std::string left = std::string(m.option) + (m.operands[0] ? " " : "") + m.operands;
    left.resize(std::max<size_t>(left.size() + 2, 30), ' ');
    io.out << "  " << left << m.help << "\n";
  }
  return 0;
}

}  // namespace

std::optional<int> RunHeadless(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err) {
  if (args.empty() || args[0].rfind("--", 0) != 0) return std::nullopt;
  Streams io{out, err};
  for (const Mode& m : kModes) {
    if (args[0] != m.option) continue;
    const Operands operands(args.begin() + 1, args.end());
    if (operands.size() != m.operandCount) {
      err << "soloview: " << m.option << " takes " << (m.operandCount ? m.operands : "no operands")
          << " (see --help)\n";
      return 2;
    }
    return m.run(operands, io);
  }
  err << "soloview: unknown option '" << args[0] << "' (see --help)\n";
  return 2;
}

std::optional<int> RunHeadless(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunHeadless(args, std::cout, std::cerr);
}

}  // namespace soloview
