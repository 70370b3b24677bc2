/*
 * Supplies the fixed tables of a health status report: the body areas, lookups from answer codes
 * to display texts, and two helpers that prepare text for CSV output. Each answer lookup keeps its
 * texts in a static array indexed by the code and passes it to Pick, which returns an empty text
 * for any code outside the array. The medical care text is the only one that can be overridden: it
 * is read through the settings store on every call, with the built-in text as the default.
 */
#include "common/vocabulary.h"

#include "common/settingsstore.h"

namespace common {

// Row i carries index i, so kBodyAreas[i] is the area whose flag sits at position i. Keep that
// order when adding or moving rows. More rows than kBodyAreaCount fail to compile. Fewer would
// leave zero-filled rows with null names at the end.
const std::array<BodyArea, kBodyAreaCount> kBodyAreas = {{
    {0, "BR", 43, "BackLowerR", 0, 82, 81, "Rt Lower Back", "Lower Back Right"},
    {1, "BL", 37, "BackLowerL", 0, 61, 81, "Lt Lower Back", "Lower Back Left"},
    {2, "BC", 28, "BackLowerC", 0, 70, 78, "Middle Lower Back", "Lower Back Center"},
    {3, "CR", 69, "UpperChestR", 1, 55, 35, "Rt Upper Chest", "Upper Chest Right"},
    {4, "CL", 63, "UpperChestL", 1, 85, 35, "Lt Upper Chest", "Upper Chest Left"},
    {5, "ER", 121, "EyeR", 1, 63, 7, "Rt Eye", "Eye Right"},
    {6, "EL", 115, "EyeL", 1, 75, 7, "Lt Eye", "Eye Left"},
    {7, "FR", 147, "ForearmR", 0, 109, 80, "Rt Forearm", "Forearm Right"},
    {8, "FL", 141, "ForearmL", 0, 31, 80, "Lt Forearm", "Forearm Left"},
    {9, "IR", 225, "InnerElbowR", 1, 45, 73, "Rt Inner Elbow", "Inner Elbow Right"},
    {10, "IL", 219, "InnerElbowL", 1, 95, 73, "Lt Inner Elbow", "Inner Elbow Left"},
    {11, "GR", 173, "FingersR", 0, 132, 95, "Rt Fingers", "Fingers Right"},
    {12, "GL", 167, "FingersL", 0, 9, 95, "Lt Fingers", "Fingers Left"},
    {13, "LR", 303, "ElbowR", 0, 97, 73, "Rt Outer Elbow", "Elbow Right"},
    {14, "LL", 297, "ElbowL", 0, 43, 73, "Lt Outer Elbow", "Elbow Left"},
    {15, "NR", 355, "NeckShoulderR", 0, 87, 32, "Rt Neck/Shoulder Area", "Neck/Shoulder Area Right"},
    {16, "NL", 349, "NeckShoulderL", 0, 57, 32, "Lt Neck/Shoulder Area", "Neck/Shoulder Area Left"},
    {17, "PR", 407, "BackPalmR", 0, 123, 88, "Rt Back of Palm", "Back of Hand Right"},
    {18, "PL", 401, "BackPalmL", 0, 16, 88, "Lt Back of Palm", "Back of Hand Left"},
    {19, "SR", 485, "ShoulderJointR", 0, 96, 41, "Rt Shoulder Joint", "Shoulder Joint Right"},
    {20, "SL", 479, "ShoulderJointL", 0, 46, 41, "Lt Shoulder Joint", "Shoulder Joint Left"},
    {21, "TR", 511, "ThumbR", 1, 10, 82, "Rt Thumb", "Thumb Right"},
    {22, "TL", 505, "ThumbL", 1, 128, 82, "Lt Thumb", "Thumb Left"},
    {23, "UR", 537, "ScapulaR", 0, 84, 45, "Rt Scapula Area", "Upper Arm Back Right"},
    {24, "UL", 531, "ScapulaL", 0, 59, 45, "Lt Scapula Area", "Upper Arm Back Left"},
    {25, "WR", 589, "WristR", 1, 21, 86, "Rt Wrist", "Wrist Right"},
    {26, "WL", 583, "WristL", 1, 118, 86, "Lt Wrist", "Wrist Left"},
    {27, "NE", 342, "Neck", 0, 71, 22, "Neck", "Neck"},
    {28, "HE", 186, "Head", 1, 69, -2, "Head", "Head"},
}};

namespace {
// N is deduced from the array itself, so a text added to any of the tables below widens the
// accepted range without further changes.
template <size_t N>
std::string Pick(const char* const (&texts)[N], int code) {
  // Negative codes and codes at or past N give an empty text. For example, DiscomfortLevelText(5)
  // has N = 5 and returns "".
  return (code >= 0 && code < static_cast<int>(N)) ? texts[code] : "";
}
}  // namespace

// Accepts codes 0..11 in the order listed; anything else gives "".
std::string ReasonText(int code) {
  static const char* const kTexts[] = {
      "Discomfort has increased",
      "Discomfort has decreased",
      "Experiencing symptoms for first time",
      "Workload higher than usual",
      "Personal stress higher than usual",
      "Medical event (surgery, new drug, etc.)",
      "Ergonomic equipment change",
      "Reporting hazardous condition",
      "Complaint/problem",
      "Scheduled status report",
      "No particular reason",
      "Other reason",
  };
  return Pick(kTexts, code);
}

std::string DiscomfortLevelText(int code) {
  static const char* const kTexts[] = {"0-None", "1-Minor", "2-Moderate", "3-High", "4-Severe"};
  return Pick(kTexts, code);
}

// Accepts codes 0..5; the table is split over two lines but holds six texts.
std::string DiscomfortFrequencyText(int code) {
  static const char* const kTexts[] = {"Never",         "Rare",      "Once or twice a month",
                                       "Once or twice a week", "Most days", "Constantly"};
  return Pick(kTexts, code);
}

// Accepts codes 0..3, so code 4 and above give "", which is also the default MedicalCareText falls
// back to.
std::string DefaultMedicalCareText(int code) {
  static const char* const kTexts[] = {
      "No issues requiring medical treatment",
      "No treatment received, but feel I need it",
      "Have received limited support/treatment",
      "Currently under regular doctor's care",
  };
  return Pick(kTexts, code);
}

std::string MedicalCareText(int code) {
  // The key is built from the decimal code, e.g. "MedResp2" for code 2, so every code, even one
  // without a built-in text, can be given a text by the setting.
  return SettingsStore::Instance().MachineReadString("Reports", "MedResp" + std::to_string(code),
                                                     DefaultMedicalCareText(code));
}

std::string ChassisText(uint16_t code) {
  // Null entries stand for codes without a text of their own; together with the bound check they
  // make codes 0 and 2 come out as "Unknown".
  static const char* const kTexts[] = {
      nullptr,                  // 0
      "Other",                  // 1
      nullptr,                  // 2: "Unknown"
      "Desktop",                "Low Profile Desktop", "Pizza Box",         "Mini Tower",
      "Tower",                  "Portable",            "Laptop",            "Notebook",
      "Hand Held",              "Docking Station",     "All-in-One",        "Sub Notebook",
      "Space-saving",           "Lunch Box",           "Main System Chassis", "Expansion Chassis",
      "SubChassis",             "Bus Expansion Chassis", "Peripheral Chassis", "RAID Chassis",
      "Rack Mount Chassis",     "Sealed-Case PC",      "Multi-system chassis", "Compact PCI",
      "Advanced TCA",           "Blade",               "Blade Enclosure",   "Tablet",
      "Convertible",            "Detachable",          "IoT Gateway",       "Embedded PC",
      "Mini PC",                "Stick PC",            // 36
  };
  // Guards the literal 37 used in the bound check below, which must match the table's length.
  static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == 37);
  if (code == 100) return "VMware Virtual Machine";
  if (code == 101) return "Virtual PC";
  // The bound is required because a uint16_t code can reach 65535; codes 100 and 101 lie outside
  // the table and are handled first.
  if (code < 37 && kTexts[code]) return kTexts[code];
  return "Unknown";
}

// Commas, line breaks and other characters are kept as they are inside the quotes. For example, He
// said "hi" becomes "He said ""hi""", and an empty text becomes a pair of quotes.
std::string QuoteForCsv(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvSafeText(const std::string& text) {
  // An empty text has no first character to test and is returned unchanged.
  if (text.empty()) return text;
  const char first = text[0];
  if (first != '=' && first != '+' && first != '-' && first != '@' && first != '\t' && first != '\r')
    return text;
  // Only a leading sign can be excused; a text starting with "=", "@", a tab or a carriage return
  // is always prefixed.
  if (first == '+' || first == '-') {
    // A number with a sign: digits, at most one point, an optional exponent; nothing else.
    size_t i = 1, digits = 0;
    bool point = false;
    // Scans digits and accepts a single point; the scan stops at the first other character, which
    // leaves i short of the end unless the exponent check below consumes the rest.
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    // The exponent counts only after at least one digit and only when digits follow it. For
    // "-1e3": digits = 1, i stops at 'e', j moves past "3" to 4, and i = 4 equals the size, so the
    // text is kept. For "-1e", no exponent digits follow, so i stays at 'e' and the text is
    // prefixed.
    if (digits > 0 && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      size_t expStart = j;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      if (j > expStart) i = j;
    }
    // "+.5" passes with one digit. "-." has no digits and "-5-3" stops at the second sign, so both
    // fall through to the apostrophe.
    if (digits > 0 && i == text.size()) return text;
  }
  return "'" + text;
}

}  // namespace common
