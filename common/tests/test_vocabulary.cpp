/*
 * Checks the fixed lookup tables and text helpers of the vocabulary against exact expected values.
 * It covers the body-area table's indexing, codes and placement, and the coded answer texts, which
 * come back empty outside their range. It also covers chassis names, the medical-care texts that a
 * machine setting can replace, and CSV quoting. Only the medical-care test touches shared state:
 * it swaps the SettingsStore override list and restores it at the end, so later tests see the
 * setting unchanged.
 */
#include "common/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/settingsstore.h"

namespace {

using namespace common;

// Each entry's index must equal its position, so code can look an area up by index directly. The
// set then proves that the two-letter codes are distinct: a duplicate would shrink the count below
// 29.
TEST(Vocabulary, BodyAreaTable) {
  std::set<std::string> codes;
  for (int i = 0; i < kBodyAreaCount; ++i) {
    EXPECT_EQ(kBodyAreas[i].index, i);
    EXPECT_EQ(std::string(kBodyAreas[i].code).size(), 2u);
    codes.insert(kBodyAreas[i].code);
  }
  EXPECT_EQ(codes.size(), 29u);
  const BodyArea& first = kBodyAreas[0];
  EXPECT_STREQ(first.code, "BR");
  EXPECT_EQ(first.fieldNumber, 43);
  EXPECT_STREQ(first.keyName, "BackLowerR");
  EXPECT_EQ(first.figure, 0);
  EXPECT_EQ(first.x, 82);
  EXPECT_EQ(first.y, 81);
  EXPECT_STREQ(first.shortName, "Rt Lower Back");
  EXPECT_STREQ(first.exportName, "Lower Back Right");
  // The head is the last entry and lies on figure 1, while the first entry lies on figure 0.
  const BodyArea& head = kBodyAreas[28];
  EXPECT_STREQ(head.code, "HE");
  EXPECT_EQ(head.figure, 1);
  EXPECT_EQ(head.y, -2);
  EXPECT_STREQ(kBodyAreas[23].exportName, "Upper Arm Back Right");
  EXPECT_STREQ(kBodyAreas[16].shortName, "Lt Neck/Shoulder Area");
}

// Twins are found only by adjacency: a key ending in R followed at the next index by the same key
// ending in L. A pair split across entries that are not neighbours is never compared.
TEST(Vocabulary, RightAndLeftTwinsLieOnOppositeSides) {
  // Front figure: the right side at the smaller x; back figure: at the larger x.
  for (int i = 0; i + 1 < kBodyAreaCount; ++i) {
    const BodyArea& r = kBodyAreas[i];
    const BodyArea& l = kBodyAreas[i + 1];
    std::string rk = r.keyName, lk = l.keyName;
    // For example, BackLowerR followed by BackLowerL is checked, and any other pair of neighbours
    // is skipped.
    if (rk.back() != 'R' || lk.back() != 'L' || rk.substr(0, rk.size() - 1) != lk.substr(0, lk.size() - 1))
      continue;
    EXPECT_EQ(r.figure, l.figure) << rk;
    if (r.figure == 1) EXPECT_LT(r.x, l.x) << rk;
    else EXPECT_GT(r.x, l.x) << rk;
  }
}

// Each coded-answer helper returns an empty string outside its range, both above the top code and
// at -1, instead of failing.
TEST(Vocabulary, CodedAnswers) {
  EXPECT_EQ(ReasonText(0), "Discomfort has increased");
  EXPECT_EQ(ReasonText(5), "Medical event (surgery, new drug, etc.)");
  EXPECT_EQ(ReasonText(11), "Other reason");
  EXPECT_EQ(ReasonText(12), "");
  EXPECT_EQ(ReasonText(-1), "");
  EXPECT_EQ(DiscomfortLevelText(0), "0-None");
  EXPECT_EQ(DiscomfortLevelText(4), "4-Severe");
  EXPECT_EQ(DiscomfortLevelText(5), "");
  EXPECT_EQ(DiscomfortFrequencyText(2), "Once or twice a month");
  EXPECT_EQ(DiscomfortFrequencyText(5), "Constantly");
  EXPECT_EQ(DiscomfortFrequencyText(6), "");
}

TEST(Vocabulary, ChassisTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "Unknown"},      {1, "Other"},        {2, "Unknown"},
               {3, "Desktop"},      {9, "Laptop"},       {19, "SubChassis"},
               {36, "Stick PC"},    {37, "Unknown"},     {99, "Unknown"},
               {100, "VMware Virtual Machine"},          {101, "Virtual PC"},
               {102, "Unknown"},    {65535, "Unknown"}};
  // The sampled codes 0, 2, 37, 99, 102 and 65535 all fall back to Unknown; the cast keeps 65535
  // within uint16_t.
  for (const Case& c : cases) EXPECT_EQ(ChassisText(static_cast<uint16_t>(c.code)), c.text) << c.code;
}

// Code 1 comes from the override whose key matches. Codes without an override keep their built-in
// text, and 4 has no text until an override supplies one.
TEST(Vocabulary, MedicalCareTextFollowsTheMachineSetting) {
  SettingsStore& store = SettingsStore::Instance();
  // SettingsStore is one instance for the whole process, so the original list is saved here and
  // put back at the end. EXPECT checks never return early, so the restore always runs.
  auto saved = store.OverrideList();
  store.SetOverrideList(std::vector<std::string>{"Reports\\MedResp1|Seeing the nurse"});
  EXPECT_EQ(MedicalCareText(0), "No issues requiring medical treatment");
  EXPECT_EQ(MedicalCareText(1), "Seeing the nurse");
  EXPECT_EQ(MedicalCareText(3), "Currently under regular doctor's care");
  EXPECT_EQ(MedicalCareText(4), "");
  store.SetOverrideList(std::vector<std::string>{"Reports\\MedResp4|Other care"});
  EXPECT_EQ(MedicalCareText(4), "Other care");  // read on every call
  store.SetOverrideList(saved);
}

// Every result is wrapped in double quotes, even empty text, and inner quotes are doubled. Commas
// and newlines pass through untouched because the quotes already enclose them.
TEST(Vocabulary, QuoteForCsv) {
  EXPECT_EQ(QuoteForCsv("plain"), "\"plain\"");
  EXPECT_EQ(QuoteForCsv("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(QuoteForCsv(""), "\"\"");
  EXPECT_EQ(QuoteForCsv("a,b\n"), "\"a,b\n\"");
}

}  // namespace
