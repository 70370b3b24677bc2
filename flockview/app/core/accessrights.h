#pragma once
// The operator's access rights: a base ("+" all users, "-" only users that rules include), up to 30
// include/exclude rules over user-table columns, visibility of users without HR data and a few named
// rights. The rights file ("UMAccess.txt") holds one line per operator: a Windows user name, a comma
// and that operator's rights text.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class UserInteraction;
}

namespace flockview {

class CUserRow;

/// File name of the rights file beside the HR data file.
extern const char* const kRightsFileName;  // "UMAccess.txt"

class CAccessRights {
 public:
  /// Rules after the base that are kept; further rule tokens are ignored.
  static constexpr int kMaxRules = 30;

  struct Rule {
    bool include = false;    ///< + includes matching users, - excludes them
    int column = 1;          ///< user-table column compared
    std::string name;        ///< column name as written in the rule
    std::string value;       ///< compared case-insensitively
  };

  CAccessRights() = default;
  /// Parses a rights text; header (user-table header cells) resolves rule column names.
  CAccessRights(const std::string& text, const std::vector<std::string>& header) {
    Parse(text, header);
  }

  /// Parses comma-separated tokens (double quotes group a token; empty tokens skipped). A token
  /// beginning with "+" or "-" sets the include flag of its position (the base, then one per rule;
  /// a named right shares the position of the next rule); any other token takes the flag its
  /// position holds (cleared until a sign was given there). The first
  /// token is the base; named rights Unknown, ViewUserData, ViewGroupData, Settings, Config,
  /// UserReport (matched by prefix, case-insensitive); other tokens holding "=" after their first
  /// character are rules.
  void Parse(const std::string& text, const std::vector<std::string>& header);

  /// Rows without HR data: the unknown-users flag. Others: the base, then every rule whose column
  /// text equals its value (case-insensitive) in order; the last match decides.
  bool IsRowVisible(const CUserRow& row) const;
  /// "Your account has access to all users except users where Department=Sales." and the like.
  std::string DescribeAccess() const;
  /// Writes that sentence to an open text file; false when the write failed.
  bool DescribeAccessTo(std::FILE* file) const;
  /// A named right by name (case-insensitive): "Unknown", "ViewUserData", "ViewGroupData",
  /// "Settings", "Config", "UserReport"; false for any other name.
  bool NamedRight(std::string_view name) const;

  const std::string& Text() const { return text_; }
  /// 1 + number of rules once a base was read, else 0.
  int RuleCount() const { return ruleCount_; }
  bool BaseVisible() const { return base_; }
  const std::vector<Rule>& Rules() const { return rules_; }

  bool unknownVisible = false;
  bool viewUserData = false;
  bool viewGroupData = false;
  bool settings = false;
  bool config = false;
  bool userReport = false;

  // ---- The rights file ----

  /// Where the rights file is: rightsSetting when not empty; else the HR location with "\" turned
  /// into "/", cut after its last "/", + "UMAccess.txt"; "" when that has no "/" after its first
  /// character (no rights file).
  static std::string Location(const std::string& rightsSetting, const std::string& hrLocation);
  /// The rights text of an operator in the rights file's bytes: the rest of the first line (after
  /// the quoted-or-plain first field and its comma) whose first field equals the name
  /// (case-insensitive); "" when there is none. Lines are at most 4095 characters; longer lines are
  /// read in pieces as separate lines.
  static std::string OperatorLine(std::string_view fileBytes, const std::string& userName);

  /// Loads the operator's rights text: "+" in demo mode; otherwise from the rights file, downloaded
  /// first when it is a web address (into downloadFolder + "/UMAccessLocal.txt", deleted after use).
  /// Download failures are shown ("Error accessing rights file online [...]."); a missing or
  /// unreadable file or a missing line gives "" (no user visible). diag (optional) receives a short
  /// code of the steps taken.
  static std::string LoadText(
      const std::string& rightsSetting, const std::string& hrLocation, bool demo,
      const std::string& operatorName, const std::string& downloadFolder,
      const std::function<std::string(const std::string&, const std::string&, bool)>& download,
      platform::UserInteraction& ui, std::string* diag = nullptr);

 private:
  std::string text_;
  int ruleCount_ = 0;
  bool base_ = false;
  std::vector<Rule> rules_;
  std::vector<std::string> header_;
};

/// Splits text at commas; double quotes group a field (the quotes are dropped). At most maxFields
/// fields (0 = no limit); the rest of the text is dropped. Fields are not trimmed.
std::vector<std::string> SplitQuoted(std::string_view text, size_t maxFields = 0);

}  // namespace flockview
