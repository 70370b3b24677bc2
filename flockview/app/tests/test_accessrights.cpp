/*
 * Tests CAccessRights, which reads a comma-separated rights text. The text holds a base sign ("+"
 * all users, "-" none), named rights such as ViewUserData, and signed Column=Value rules whose
 * columns are looked up in the user table's built-in header. From that text it decides which user
 * rows are visible and writes a sentence that describes the access. Static helpers find where the
 * rights file lives, pick an operator's line from its text, and load that text from a local path
 * or through a fetch function. Test rows come from Row(), which fills fixed column positions.
 */
#include "flockview/app/core/accessrights.h"

#include <gtest/gtest.h>

#include "flockview/app/core/usertable.h"
#include "platform/userinteraction.h"
#include "testsupport/testenv.h"

using namespace flockview;

namespace {

// Built-in header: Login 0, last usage 1, Name 2, UserEmail 3, EmployeeID 4, Location 5, Department 6.
std::shared_ptr<CUserRow> Row(const std::string& login, const std::string& employeeId,
                              const std::string& location, const std::string& department,
                              bool withoutHR = false) {
  // Every row gets the same last-usage value in column 1, so a rule that falls back to that column
  // matches every row.
  auto row = std::make_shared<CUserRow>(login);
  row->SetColumn(1, "2024-03-01");
  row->SetColumn(4, employeeId);
  row->SetColumn(5, location);
  row->SetColumn(6, department);
  row->withoutHRData = withoutHR;
  return row;
}

const auto kAnn = Row("ann", "E100", "Boston", "Sales");
// The location is written in lower case, and Bob still matches Location=Boston, so values are
// compared without regard to case.
const auto kBob = Row("bob", "E200", "boston", "Support");
const auto kCid = Row("cid", "E300", "Denver", "Sales");
// Empty fields and withoutHRData set: the cases show this row follows only the base sign and bare
// names such as "+Unknown", never a Column=Value rule.
const auto kLoner = Row("loner", "", "", "", true);

}  // namespace

TEST(AccessRightsTest, Visibility) {
  struct Case {
    const char* text;
    bool ann, bob, cid, loner;
  } cases[] = {
      {"+", true, true, true, true},
      {"-,+Location=Boston", true, true, false, false},
      {"+,-Department=Sales,+EmployeeID=E100", true, true, false, true},
      {"-,+Unknown", false, false, false, true},
      {"", false, false, false, false},
      // A token without a sign takes the flag last set at its own position (rule index), which
      // starts cleared: here it excludes Sales.
      {"-,+Location=Boston,Department=Sales", false, true, false, false},
      // A named right holds the position, so the unsigned rule after it takes its "+".
      {"-,+ViewUserData,Location=Boston", true, true, false, false},
      {"+,-NoSuchColumn=2024-03-01", false, false, false, true},       // compares last usage
      {" + , -Department=Sales ", false, true, false, true},
      {"\"-\",\"+Location=Denver\"", false, false, true, false},
      {"+,-Unknown", true, true, true, false},
  };
  const std::vector<std::string> header = CUserTable::BuiltInHeader();
  for (const Case& c : cases) {
    CAccessRights rights(c.text, header);
    EXPECT_EQ(rights.IsRowVisible(*kAnn), c.ann) << c.text;
    EXPECT_EQ(rights.IsRowVisible(*kBob), c.bob) << c.text;
    EXPECT_EQ(rights.IsRowVisible(*kCid), c.cid) << c.text;
    EXPECT_EQ(rights.IsRowVisible(*kLoner), c.loner) << c.text;
  }
}

TEST(AccessRightsTest, RulesAndNamedRights) {
  const std::vector<std::string> header = CUserTable::BuiltInHeader();
  // The named rights match without regard to case, and "ViewUserDataX" still grants viewUserData.
  // "plain" and "=x" are neither rights nor kept rules, and "Boston=x" shows that only the first
  // "=" splits column from value.
  CAccessRights rights("-,+ViewUserDataX,+viewgroupdata,-Settings,+Config,+UserReport,+Login=ann,"
                       "+Location=Boston=x,plain,=x",
                       header);
  EXPECT_TRUE(rights.viewUserData);
  EXPECT_TRUE(rights.viewGroupData);
  EXPECT_FALSE(rights.settings);
  EXPECT_TRUE(rights.config);
  EXPECT_TRUE(rights.userReport);
  EXPECT_TRUE(rights.NamedRight("VIEWUSERDATA"));
  EXPECT_FALSE(rights.NamedRight("Unknown"));
  EXPECT_FALSE(rights.NamedRight("Anything"));
  // Without a sign, a right at a new position is not granted by the sign of the token before.
  CAccessRights unsignedRight("+,+Location=Boston,ViewUserData,-Settings,Config", header);
  EXPECT_FALSE(unsignedRight.viewUserData);
  EXPECT_FALSE(unsignedRight.settings);
  EXPECT_FALSE(unsignedRight.config);
  // Here the unsigned right follows a named right, so it takes "+Config"'s sign. At 215 it
  // followed a column rule and got nothing.
  EXPECT_TRUE(CAccessRights("-,+Config,ViewUserData", header).viewUserData);
  ASSERT_EQ(rights.Rules().size(), 2u);
  // RuleCount is the base plus the kept rules: here 1 + 2 = 3.
  EXPECT_EQ(rights.RuleCount(), 3);
  EXPECT_EQ(rights.Rules()[0].column, 0);
  EXPECT_EQ(rights.Rules()[1].column, 5);
  EXPECT_EQ(rights.Rules()[1].value, "Boston=x");

  // 40 rules: the base and 30 rules are kept, the rest ignored.
  std::string many = "-";
  // The tokens are E0 to E39. Only E0 to E29 are kept, so E29 is visible and E30, the first one
  // dropped, is not.
  for (int i = 0; i < 40; ++i) many += ",+EmployeeID=E" + std::to_string(i);
  CAccessRights capped(many, header);
  EXPECT_EQ(capped.Rules().size(), 30u);
  EXPECT_EQ(capped.RuleCount(), 31);
  auto e29 = Row("x", "E29", "", ""), e30 = Row("y", "E30", "", "");
  EXPECT_TRUE(capped.IsRowVisible(*e29));
  EXPECT_FALSE(capped.IsRowVisible(*e30));
}

TEST(AccessRightsTest, DescribesAccess) {
  const std::vector<std::string> header = CUserTable::BuiltInHeader();
  struct Case {
    const char* text;
    const char* sentence;
  } cases[] = {
      {"+,-Department=Sales",
       "Your account has access to all users except users where Department=Sales."},
      {"+,-Department=Sales,+EmployeeID=E100",
       "Your account has access to all users except users where Department=Sales, and including "
       "users where EmployeeID=E100."},
      {"-,+Location=Boston,-login=bob",
       "Your account has access to only users where Location=Boston, or but not where Login=bob."},
      {"-,+Site=North", "Your account has access to only users where Site=North."},
      {"+", "Your account has access to all users "},
      {"-", "Your account has access to only users "},
  };
  for (const Case& c : cases) EXPECT_EQ(CAccessRights(c.text, header).DescribeAccess(), c.sentence);

  const std::string path = testsupport::MakeTempDir("describe") + "/access.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  // DescribeAccessTo writes the same sentence to an open stream, with no newline added, as the
  // file comparison shows.
  EXPECT_TRUE(CAccessRights(cases[0].text, header).DescribeAccessTo(f));
  std::fclose(f);
  EXPECT_EQ(testsupport::ReadFile(path), cases[0].sentence);
}

TEST(AccessRightsTest, LocationAndOperatorLine) {
  // An explicit path wins. Otherwise UMAccess.txt is placed in the HR data file's folder,
  // backslashes become slashes, and web addresses work the same way. A bare name, or a file at the
  // root, gives no location.
  EXPECT_EQ(CAccessRights::Location("/etc/rights.txt", "N:\\HR\\hr.csv"), "/etc/rights.txt");
  EXPECT_EQ(CAccessRights::Location("", "N:\\HR\\hr.csv"), "N:/HR/UMAccess.txt");
  EXPECT_EQ(CAccessRights::Location("", "https://x.org/hr.csv"), "https://x.org/UMAccess.txt");
  EXPECT_EQ(CAccessRights::Location("", "hr.csv"), "");
  EXPECT_EQ(CAccessRights::Location("", "/hr.csv"), "");
  EXPECT_EQ(CAccessRights::Location("", ""), "");

  // The text mixes CRLF and LF line endings, has a quoted name that contains a comma, two lines
  // for "boss" in different case, a name with no rights, and a 5000-character name.
  const std::string file =
      "ann,+\r\n\"Smith, Bob\",-,+Location=Boston\nBOSS,+,-Department=Sales\nboss,-\nloner\n" +
      std::string(5000, 'z') + ",+\n";
  // Names match without regard to case and the first matching line wins. What follows the name
  // field is returned. An empty name, the overly long name, and a name without rights all give an
  // empty result.
  EXPECT_EQ(CAccessRights::OperatorLine(file, "Ann"), "+");
  EXPECT_EQ(CAccessRights::OperatorLine(file, "smith, bob"), "-,+Location=Boston");
  EXPECT_EQ(CAccessRights::OperatorLine(file, "boss"), "+,-Department=Sales");  // the first line
  EXPECT_EQ(CAccessRights::OperatorLine(file, "loner"), "");
  EXPECT_EQ(CAccessRights::OperatorLine(file, "nobody"), "");
  EXPECT_EQ(CAccessRights::OperatorLine(file, ""), "");
  EXPECT_EQ(CAccessRights::OperatorLine(file, std::string(5000, 'z')), "");
}

TEST(AccessRightsTest, LoadsTheOperatorsText) {
  platform::ScriptedUserInteraction ui;
  std::string dir = testsupport::MakeTempDir("rights");
  testsupport::WriteFile(dir + "/hr/UMAccess.txt", "boss,-,+Location=Boston\n");
  auto none = [](const std::string&, const std::string&, bool) { return std::string("unused"); };
  std::string diag;
  // The rights file is found beside the HR file, so the fetch function is never used; the name
  // "Boss" matches "boss" in the file.
  EXPECT_EQ(CAccessRights::LoadText("", dir + "/hr/hr.csv", false, "Boss", dir, none, ui, &diag),
            "-,+Location=Boston");
  // With the third argument true the result is "+", whatever the file says.
  EXPECT_EQ(CAccessRights::LoadText("", dir + "/hr/hr.csv", true, "Boss", dir, none, ui), "+");
  // A missing local file gives an empty text and, like the two calls above, no message.
  EXPECT_EQ(CAccessRights::LoadText(dir + "/missing.txt", "", false, "Boss", dir, none, ui), "");
  EXPECT_TRUE(ui.messages.empty());

  // A web address that cannot be fetched, and one that gives no commas.
  EXPECT_EQ(CAccessRights::LoadText("http://r.example/UMAccess.txt", "", false, "boss", dir,
                                    [](auto&, auto&, bool) { return std::string("InternetTimeout"); },
                                    ui),
            "");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Error accessing rights file online [InternetTimeout].");
  EXPECT_EQ(ui.messages[0].caption, "Error");
  // This fetch reports success but writes text with no comma, which is refused with the format
  // message.
  auto noCommas = [](const std::string&, const std::string& local, bool) {
    testsupport::WriteFile(local, "<html>denied</html>");
    return std::string();
  };
  EXPECT_EQ(CAccessRights::LoadText("http://r.example/UMAccess.txt", "", false, "boss", dir,
                                    noCommas, ui),
            "");
  EXPECT_EQ(ui.messages.back().text,
            "Rights file is either in wrong format or is inaccessible from the server");
}
