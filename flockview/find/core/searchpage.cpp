/*
 * Implements the base Find page: keyed values, the controls and criteria built over them, and the
 * three uses of those values. The protected builder methods add keys, controls on numbered rows
 * and criteria, and the Set and ReadLine methods change values by the type letter that starts each
 * key. Describe joins the sentences of the checked criteria. Prepare must run before Test: it
 * parses each checked box once into prepared_, then compiles one FindStep per checked criterion
 * into steps_, whose text needles point into prepared_.
 */
#include "flockview/find/core/searchpage.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "flockview/find/core/findvalues.h"
#include "flockview/reports/core/hsrrecord.h"
#include "flockview/app/core/usertable.h"

namespace flockview::find {

namespace {
// Text returns by reference, so unknown keys need an empty string that outlives every call.
const std::string kEmpty;
}

void AppendSentence(std::string& to, const std::string& sentence) {
  if (sentence.empty()) return;
  if (!to.empty()) to += " & ";
  to += sentence;
}

CSearchPage::CSearchPage(std::string title) : title_(std::move(title)) {}
CSearchPage::~CSearchPage() = default;

// Each "::" becomes " - ", and the search resumes 3 characters on, just past the inserted text.
// "Find by Usage::Mouse Usage" gives "Find by Usage - Mouse Usage".
std::string CSearchPage::HeaderText() const {
  std::string out = title_;
  for (size_t at = out.find("::"); at != std::string::npos; at = out.find("::", at + 3))
    out.replace(at, 2, " - ");
  return out;
}

// Linear search by exact, case-sensitive key; the first match wins, and -1 means the page has no
// such key.
int CSearchPage::Find(std::string_view key) const {
  for (size_t i = 0; i < values_.size(); ++i)
    if (values_[i].key == key) return static_cast<int>(i);
  return -1;
}

const std::string& CSearchPage::Text(std::string_view key) const {
  int i = Find(key);
  return i < 0 ? kEmpty : values_[i].text;
}

bool CSearchPage::Checked(std::string_view key) const {
  int i = Find(key);
  return i >= 0 && values_[i].number != 0;
}

int64_t CSearchPage::Number(std::string_view key) const {
  int i = Find(key);
  return i < 0 ? 0 : values_[i].number;
}

void CSearchPage::SetText(std::string_view key, std::string text) {
  int i = Find(key);
  if (i >= 0) values_[i].text = std::move(text);
}

void CSearchPage::SetChecked(std::string_view key, bool checked) {
  int i = Find(key);
  if (i >= 0) values_[i].number = checked ? 1 : 0;
}

void CSearchPage::SetNumber(std::string_view key, int64_t value) {
  int i = Find(key);
  if (i >= 0) values_[i].number = value;
}

// keys_ fixes the write order while values_ holds the data; both grow together, so WriteLines
// finds a value for every key in keys_.
void CSearchPage::AddKey(const std::string& key, int64_t number, std::string text) {
  keys_.push_back(key);
  values_.push_back({key, std::move(text), number});
}

// The returned reference lasts only until the next AddControl, which may reallocate controls_.
PageControl& CSearchPage::AddControl(PageControl control) {
  controls_.push_back(std::move(control));
  return controls_.back();
}

void CSearchPage::AddKeys(std::initializer_list<const char*> keys) {
  for (const char* k : keys) AddKey(k, 0);
}

// Puts the check box and number box on one new row and ties them into a criterion. It does not add
// the B and T keys: until AddKey registers them, Checked reports false and the setters ignore
// them.
void CSearchPage::AddNumber(CriterionKind kind, const std::string& letters,
                            const std::string& caption, const std::string& opening,
                            const std::string& unit, FieldAt<NumberGetter> field, bool isFloat) {
  const int row = nextRow_++;
  AddControl({ControlKind::Check, "B" + letters, caption, {}, nullptr, 0, row});
  AddControl({ControlKind::NumberEdit, "T" + letters, {}, unit, nullptr, 0, row});
  Criterion c;
  c.kind = kind;
  c.check = "B" + letters;
  c.value = "T" + letters;
  c.opening = opening;
  c.unit = unit;
  c.number = field.fn;
  c.part = field.part;
  c.offset = field.offset;
  c.form = field.form;
  c.isFloat = isFloat;
  AddCriterion(std::move(c));
}

void CSearchPage::AddFlag(const std::string& key, const std::string& caption,
                          const std::string& opening, FieldAt<RecordPredicate> test) {
  AddControl({ControlKind::Check, key, caption, {}, nullptr, 0, nextRow_++});
  Criterion c;
  c.kind = CriterionKind::Flag;
  c.check = key;
  c.opening = opening;
  c.pred = test.fn;
  c.part = test.part;
  c.offset = test.offset;
  c.form = test.form;
  AddCriterion(std::move(c));
}

// For ComplianceText the entry text is stored (T key, ComboText); otherwise the entry index is
// stored (C key, Combo). The or-box shares the row and is parented to the criterion's box, and its
// suffix is kept in unit. The returned reference lasts until the next criterion is added.
Criterion& CSearchPage::AddChoice(CriterionKind kind, const std::string& letters,
                            const std::string& caption, const std::string& opening,
                            const std::vector<std::string>* entries, FieldAt<NumberGetter> field,
                            const std::string& orKey, const std::string& orCaption,
                            const std::string& orSuffix) {
  const int row = nextRow_++;
  const bool byText = kind == CriterionKind::ComplianceText;
  AddControl({ControlKind::Check, "B" + letters, caption, {}, nullptr, 0, row});
  AddControl({byText ? ControlKind::ComboText : ControlKind::Combo,
              (byText ? "T" : "C") + letters, {}, {}, entries, 0, row});
  if (!orKey.empty()) {
    AddControl({ControlKind::Check, orKey, orCaption, {}, nullptr, 0, row});
    SetParent(orKey, "B" + letters);
  }
  Criterion c;
  c.kind = kind;
  c.check = "B" + letters;
  c.value = (byText ? "T" : "C") + letters;
  c.orBox = orKey;
  c.opening = opening;
  c.unit = orSuffix;
  c.entries = entries;
  c.number = field.fn;
  c.part = field.part;
  c.offset = field.offset;
  c.form = field.form;
  AddCriterion(std::move(c));
  return criteria_.back();
}

void CSearchPage::AddPrefix(const std::string& letters, const std::string& caption,
                            const std::string& opening, FieldAt<TextGetter> field) {
  const int row = nextRow_++;
  AddControl({ControlKind::Check, "B" + letters, caption, {}, nullptr, 0, row});
  AddControl({ControlKind::TextEdit, "T" + letters, {}, {}, nullptr, 0, row});
  Criterion c;
  c.kind = CriterionKind::Prefix;
  c.check = "B" + letters;
  c.value = "T" + letters;
  c.opening = opening;
  c.text = field.fn;
  c.part = field.part;
  c.offset = field.offset;
  c.form = field.form;
  AddCriterion(std::move(c));
}

void CSearchPage::SetParent(const std::string& child, const std::string& parent) {
  parents_.emplace_back(child, parent);
}

void CSearchPage::WriteLines(std::string& out) const {
  for (const std::string& key : keys_) {
    const Value& v = values_[Find(key)];
    out += key;
    out += '=';
    switch (key[0]) {
      case 'T':
        out += v.text;
        break;
      case 'B':
        out += v.number ? "1" : "0";
        break;
      case 'C':
      case 'I':
        out += std::to_string(static_cast<int32_t>(v.number));
        break;
      default:  // 'D'
        out += std::to_string(v.number);
        break;
    }
    out += '\n';
  }
}

bool CSearchPage::ReadLine(std::string_view key, std::string_view value) {
  int i = Find(key);
  if (i < 0) return false;
  Value& v = values_[i];
  switch (v.key[0]) {
    case 'T':
      v.text.assign(value);
      break;
    case 'B':
      v.number = value == "0" ? 0 : 1;
      break;
    case 'C':
    case 'I': {
      int64_t n = LeadingInteger(value);
      v.number = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n;
      break;
    }
    default:
      v.number = LeadingInteger(value);
      break;
  }
  return true;
}

// An explicit parent wins: the key is enabled only while that parent is checked and itself
// enabled, recursively. Otherwise a value key follows the B key with the same remaining characters
// ("TTHO" follows "BTHO") when the page has one. B keys without a parent are always enabled.
bool CSearchPage::IsEnabled(std::string_view key) const {
  for (const auto& [child, parent] : parents_)
    if (child == key) return Checked(parent) && IsEnabled(parent);
  if (!key.empty() && key[0] != 'B') {
    std::string box = "B" + std::string(key.substr(1));
    if (HasKey(box)) return Checked(box) && IsEnabled(box);
  }
  return true;
}

// For an Over criterion with box text 8 and unit u, the sentence is opening + " 8 u". Text kinds
// quote the box, and list kinds quote the entry at the stored index. An empty box, or an index
// outside the entries, gives <UNSPECIFIED>.
std::string CSearchPage::Sentence(const Criterion& c) const {
  const bool orChecked = !c.orBox.empty() && Checked(c.orBox);
  std::string s = orChecked && !c.orOpening.empty() ? c.orOpening : c.opening;
  switch (c.kind) {
    case CriterionKind::Flag:
      return s;
    case CriterionKind::Over:
    case CriterionKind::Under: {
      const std::string& t = Text(c.value);
      s += ' ';
      if (t.empty()) return s + kUnspecified;
      s += t;
      if (!c.unit.empty()) s += ' ' + c.unit;
      return s;
    }
    case CriterionKind::UnderWhole:
    case CriterionKind::Prefix:
    case CriterionKind::Equals:
    case CriterionKind::ComplianceText: {
      const std::string& t = Text(c.value);
      s += ' ';
      if (t.empty()) return s + kUnspecified;
      return s + '"' + t + '"';
    }
    case CriterionKind::Choice:
    case CriterionKind::Compliance:
    case CriterionKind::Risk: {
      int64_t i = Number(c.value);
      s += ' ';
      if (!c.entries || i < 0 || i >= static_cast<int64_t>(c.entries->size()))
        s += kUnspecified;
      else
        s += '"' + (*c.entries)[static_cast<size_t>(i)] + '"';
      // The suffix is appended with no space, so it must carry its own.
      if (orChecked) s += c.unit;
      return s;
    }
  }
  return s;
}

std::string CSearchPage::DescribeCriteria() const {
  std::string out;
  for (const Criterion& c : criteria_)
    if (Checked(c.check)) AppendSentence(out, Sentence(c));
  return out;
}

std::string CSearchPage::Describe() const { return DescribeCriteria(); }

// Accepts only the member alone (cmp 0), or the member, " == " or " != ", and a constant with an
// optional trailing f that strtod consumes fully. "r.remindersEnabled == 0" gives cmp 1 and
// constant 0. "r.x >= 3" and "r.x == 0.1" give the default form, which keeps the getter call.
FieldForm ParseFieldForm(FieldLoad load, std::string_view expr, std::string_view member) {
  if (load == FieldLoad::Call || expr.substr(0, member.size()) != member) return {};
  std::string_view rest = expr.substr(member.size());
  if (rest.empty()) return {load, 0, 0};
  int cmp = rest.substr(0, 4) == " == " ? 1 : rest.substr(0, 4) == " != " ? 2 : -1;
  if (cmp < 0) return {};
  std::string number(rest.substr(4));
  if (!number.empty() && number.back() == 'f') number.pop_back();
  char* end = nullptr;
  const double c = std::strtod(number.c_str(), &end);
  // Only a constant that the field's type holds exactly compares the same as a double.
  if (number.empty() || *end != 0 || static_cast<double>(static_cast<float>(c)) != c) return {};
  return {load, cmp, c};
}

// Runs in two passes so that the steps are taken from a finished prepared_. The first pass parses
// the checked boxes; the second compiles one step per prepared entry, in criteria order. The
// context is not used here.
void CSearchPage::Prepare(const FindContext&) {
  prepared_.clear();
  prepared_.reserve(criteria_.size());
  for (const Criterion& c : criteria_) {
    if (!Checked(c.check)) continue;
    Prepared p;
    p.c = &c;
    p.orChecked = !c.orBox.empty() && Checked(c.orBox);
    switch (c.kind) {
      case CriterionKind::Over:
      case CriterionKind::Under:
        p.x = LeadingNumber(Text(c.value));
        // Rounding the box to float makes the bound match a float field, so a stored 0.1f is not
        // taken as greater than a box of 0.1.
        if (c.isFloat) p.x = static_cast<double>(static_cast<float>(p.x));
        break;
      case CriterionKind::UnderWhole:
        p.x = static_cast<double>(LeadingInteger(Text(c.value)));
        break;
      // Matches the stored entry text exactly, case included; the last match wins, and no match
      // leaves -1, which compiles to Op::Never.
      case CriterionKind::ComplianceText: {
        p.index = -1;
        const std::string& t = Text(c.value);
        for (size_t i = 0; c.entries && i < c.entries->size(); ++i)
          if ((*c.entries)[i] == t) p.index = static_cast<int64_t>(i);
        break;
      }
      case CriterionKind::Choice:
      case CriterionKind::Compliance:
      case CriterionKind::Risk:
        p.index = Number(c.value);
        break;
      case CriterionKind::Prefix:
      case CriterionKind::Equals:
        p.pattern = Text(c.value);
        // The pattern is lower-cased once here for the case-ignoring Prefix and Equals steps.
        for (char& ch : p.pattern) ch = static_cast<char>(detail::LowerAscii(static_cast<unsigned char>(ch)));
        break;
      case CriterionKind::Flag:
        break;
    }
    prepared_.push_back(std::move(p));
  }
  // prepared_ no longer grows: the steps may point at its patterns.
  steps_.clear();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const Prepared& p : prepared_) {
    const Criterion& c = *p.c;
    FindStep s;
    s.part = c.part;
    s.offset = c.offset;
    s.number = c.number;
    // The getter is skipped only when its expression is the field alone at a known offset;
    // anything else loads through the getter call.
    const bool direct = c.form.load != FieldLoad::Call && c.form.cmp == 0 && c.offset >= 0;
    s.load = direct ? c.form.load : FieldLoad::Call;
    s.op = FindStep::Op::Range;
    switch (c.kind) {
      case CriterionKind::Over:
        // Strict comparisons become inclusive ranges by stepping to the neighbouring double: a box
        // of 8 gives Over a lo just above 8, and Under a hi just below 8.
        s.lo = std::nextafter(p.x, kInf), s.hi = kInf;
        break;
      case CriterionKind::Under:
      case CriterionKind::UnderWhole:
        s.lo = -kInf, s.hi = std::nextafter(p.x, -kInf);
        break;
      case CriterionKind::Choice:
        s.lo = static_cast<double>(p.index);
        // Index 2 gives [2, 2]; with the or-box checked it gives [2, infinity), so any higher
        // index also passes.
        s.hi = p.orChecked ? kInf : s.lo;
        break;
      case CriterionKind::Compliance:
      case CriterionKind::ComplianceText:
      case CriterionKind::Risk: {
        s.toFloat = true;
        // The index is range-checked before narrowing to int. A -1 from an unmatched text, or any
        // index the Range functions reject, turns the step into Op::Never.
        const bool known = p.index >= 0 && p.index <= INT32_MAX &&
                           (c.kind == CriterionKind::Risk
                                ? RiskRange(static_cast<int>(p.index), s.lo, s.hi)
                                : ComplianceRange(static_cast<int>(p.index), s.lo, s.hi));
        if (!known) s.op = FindStep::Op::Never;
        break;
      }
      case CriterionKind::Flag:
        // Unlike the number kinds, a compared field (cmp 1 or 2) is also read directly here, which
        // is why load is set again. "r.remindersEnabled == 0" gives lo = hi = 0 without negation.
        if (c.form.load != FieldLoad::Call && c.form.cmp >= 0 && c.offset >= 0) {
          // The field alone passes when not 0; "== k" passes on k; "!= k" on anything else.
          s.load = c.form.load;
          s.lo = s.hi = c.form.cmp == 0 ? 0.0 : c.form.constant;
          s.negate = c.form.cmp != 1;
        } else {
          s.op = FindStep::Op::Pred;
          s.pred = c.pred;
        }
        break;
      case CriterionKind::Prefix:
      case CriterionKind::Equals:
        s.op = c.kind == CriterionKind::Prefix ? FindStep::Op::Prefix : FindStep::Op::Equals;
        s.column = c.column;
        // The needle points into prepared_, so these steps stay valid only until the next Prepare
        // clears it.
        s.needle = p.pattern.data();
        s.needleSize = static_cast<uint32_t>(p.pattern.size());
        break;
    }
    steps_.push_back(s);
  }
}


}  // namespace flockview::find
