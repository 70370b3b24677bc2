#pragma once
// One page of the Find dialog as a model: the page's keyed values (what its controls hold), the
// controls that show them (captions, units, list entries, layout rows), which controls are enabled,
// and the page's three jobs: writing and reading its criterion lines, describing its checked criteria
// in sentences, and testing a record against them.
//
// Criterion lines are "<key>=<value>": the key is a type letter (T text, B check box, C list index,
// I whole number, D time in seconds since 1970), two criterion characters and a short suffix.
// Testing a record is split in two: Prepare() reads the boxes once (numbers parsed, list entries
// looked up), then Test() only compares numbers and texts, so it formats and allocates nothing.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "flockview/find/core/findstep.h"

namespace flockview::find {

/// What a page needs to know to test records.
struct FindContext {
  int64_t now = 0;                ///< seconds since 1970; "now" of the find
  bool dataFilesEnabled = false;  ///< the database was built for the find's date window
};

enum class ControlKind {
  Check,       ///< check box or plain option (B key)
  NumberEdit,  ///< number box with a unit label (T key)
  TextEdit,    ///< text box (T key)
  Combo,       ///< drop-down list whose index is stored (C key)
  ComboText,   ///< drop-down list whose entry text is stored (T key)
  Radio,       ///< one option of a group; the group's I key holds radioValue
  DateEdit,    ///< date box (D key)
  Label,       ///< static text
  BodyFigure,  ///< the front and back body figures with their 29 markers
};

/// One control of a page. Controls of the same row sit side by side, left to right.
struct PageControl {
  ControlKind kind;
  std::string key;      ///< the value the control shows; empty for labels and the figure
  std::string caption;  ///< check box, option or label text ("&" marks the accelerator)
  std::string unit;     ///< unit label beside a number box
  const std::vector<std::string>* entries = nullptr;  ///< list entries
  int radioValue = 0;   ///< value of the group key when this option is chosen
  int row = 0;          ///< layout row
  int indent = 0;       ///< indentation steps of the row's first control
};

enum class CriterionKind : uint8_t {
  Over,        ///< number field strictly greater than the box
  Under,       ///< number field strictly less than the box
  UnderWhole,  ///< less than the box's whole number; the sentence quotes the value, no unit
  Flag,        ///< a fixed test of the record; the sentence is the opening alone
  Choice,      ///< field equals the list index (with its "or worse" box: at least the index)
  Compliance,  ///< field passes the compliance level of the list index
  ComplianceText,  ///< as Compliance, the level stored as its entry text
  Risk,        ///< field passes the risk level of the list index
  Prefix,      ///< text field begins with the box text, case ignored
  Equals,      ///< user-row column equals the box text, case ignored
};

using TextGetter = std::string_view (*)(const CHSRRecord&);

/// How a getter's expression reads its field: the field alone (cmp 0), the field compared with a
/// constant (cmp 1: ==, cmp 2: !=), or something else (load Call: only the getter knows).
struct FieldForm {
  FieldLoad load = FieldLoad::Call;
  int cmp = -1;
  double constant = 0;
};
/// The form of a getter's expression text ("r.keypresses", "r.remindersEnabled == 0") for the
/// member it reads ("r.remindersEnabled") stored as load.
FieldForm ParseFieldForm(FieldLoad load, std::string_view expr, std::string_view member);
/// How a member of a type is read straight from the record.
template <typename T>
constexpr FieldLoad LoadOf() {
  if constexpr (std::is_same_v<T, int32_t>) return FieldLoad::I32;
  else if constexpr (std::is_same_v<T, float>) return FieldLoad::F32;
  else if constexpr (std::is_same_v<T, uint8_t>) return FieldLoad::U8;
  else if constexpr (std::is_same_v<T, bool>) return FieldLoad::Bool;
  else return FieldLoad::Call;
}

/// A getter with the place in the record of the field it reads (-1: unknown), so a list can be
/// fetched ahead, and the form of its expression, so a test can read the field without the call.
template <typename F>
struct FieldAt {
  F fn = nullptr;
  FieldPart part = FieldPart::Record;
  int offset = -1;
  FieldForm form;
  FieldAt(F f, FieldPart pa = FieldPart::Record, int off = -1, FieldForm fo = {})  // NOLINT
      : fn(f), part(pa), offset(off), form(fo) {}
};
/// The offset of a member in its part of the record (CHSRRecord, CSurveyAnswers, CUsageSummary).
template <typename Part, typename M>
int OffsetIn(M Part::*member) {
  static const Part probe{};
  return static_cast<int>(reinterpret_cast<const char*>(&(probe.*member)) -
                          reinterpret_cast<const char*>(&probe));
}

/// One criterion of a page as data: its keys, its sentence and its test.
struct Criterion {
  CriterionKind kind = CriterionKind::Flag;
  std::string check;      ///< B key of its check box
  std::string value;      ///< T or C key of its value control ("" for flags)
  std::string orBox;      ///< B key of its "or worse" box ("" when none)
  std::string opening;    ///< opening words of the sentence
  std::string unit;       ///< number unit; for lists the suffix added while the or-box is checked
  std::string orOpening;  ///< opening used while the or-box is checked ("" keeps opening)
  const std::vector<std::string>* entries = nullptr;
  NumberGetter number = nullptr;  ///< Over, Under, UnderWhole, Choice, Compliance*, Risk
  bool isFloat = false;  ///< the field is stored as float: the box is compared at that precision
  TextGetter text = nullptr;      ///< Prefix
  RecordPredicate pred = nullptr; ///< Flag
  int column = -1;                ///< Equals: the user-row column
  FieldPart part = FieldPart::Record;  ///< the part of the record the field lies in
  int offset = -1;                ///< where in its part the field lies (-1: unknown)
  FieldForm form;                 ///< how the getter reads the field
};

class CSearchPage {
 public:
  /// title: the tree title ("Find by Usage::Mouse Usage").
  explicit CSearchPage(std::string title);
  virtual ~CSearchPage();
  CSearchPage(const CSearchPage&) = delete;
  CSearchPage& operator=(const CSearchPage&) = delete;

  const std::string& Title() const { return title_; }
  /// The title as the page header shows it ("::" as " - ").
  std::string HeaderText() const;

  // ---- Values ----

  /// Every key in the order the page writes them.
  const std::vector<std::string>& Keys() const { return keys_; }
  bool HasKey(std::string_view key) const { return Find(key) >= 0; }
  /// The text of a T key ("" for unknown keys).
  const std::string& Text(std::string_view key) const;
  /// A B key is checked (false for unknown keys).
  bool Checked(std::string_view key) const;
  /// The number of a C, I or D key (0 for unknown keys).
  int64_t Number(std::string_view key) const;
  void SetText(std::string_view key, std::string text);
  void SetChecked(std::string_view key, bool checked);
  void SetNumber(std::string_view key, int64_t value);

  // ---- Criterion lines ----

  /// Appends every key's line in the page's order ("TTHO=8\n", "BTHO=1\n", ...).
  void WriteLines(std::string& out) const;
  /// Applies one line when its key belongs to the page (exact match); false otherwise. B values
  /// count as checked unless exactly "0"; C, I and D values are read as decimal integers.
  bool ReadLine(std::string_view key, std::string_view value);

  // ---- Description and test ----

  /// The sentences of the checked criteria joined by " & "; "" when none is checked.
  virtual std::string Describe() const;
  /// Reads the boxes and compiles the checked criteria into steps for the tests that follow.
  virtual void Prepare(const FindContext& context);
  /// True when the record passes every checked criterion (after Prepare). Allocates nothing.
  bool Test(const CHSRRecord& record) const { return RunSteps(steps_, record); }
  /// The compiled tests (after Prepare); they point into this page, valid until the next Prepare.
  const std::vector<FindStep>& Steps() const { return steps_; }
  /// After Prepare: false when the page passes every record (nothing checked).
  bool Tests() const { return !steps_.empty(); }

  // ---- Controls ----

  const std::vector<PageControl>& Controls() const { return controls_; }
  /// Whether the control showing a key is enabled: a value control follows the check box of its
  /// letters, an "or worse" box follows its criterion's box.
  virtual bool IsEnabled(std::string_view key) const;
  /// Applies the page's rules after the operator changed a key's control.
  virtual void OnChanged(std::string_view key) { (void)key; }

  const std::vector<Criterion>& Criteria() const { return criteria_; }

 protected:
  /// Adds a key (type letter first) with its default value.
  void AddKey(const std::string& key, int64_t number = 0, std::string text = {});
  /// Adds a control; returns it for further settings.
  PageControl& AddControl(PageControl control);
  /// Adds a criterion in sentence order.
  void AddCriterion(Criterion c) { criteria_.push_back(std::move(c)); }
  /// Adds several keys with default values (C keys start at entry 0).
  void AddKeys(std::initializer_list<const char*> keys);
  /// A row of a check box and a number box with its unit; the criterion compares field with the box.
  /// letters: the criterion letters and suffix ("THO" gives TTHO and BTHO).
  void AddNumber(CriterionKind kind, const std::string& letters, const std::string& caption,
                 const std::string& opening, const std::string& unit, FieldAt<NumberGetter> field,
                 bool isFloat);
  /// A row of a check box alone whose criterion is a fixed test of the record.
  void AddFlag(const std::string& key, const std::string& caption, const std::string& opening,
               FieldAt<RecordPredicate> test);
  /// A row of a check box and a list (C key), with an optional "or worse" box (orKey, orCaption;
  /// orSuffix is added to the sentence while it is checked).
  Criterion& AddChoice(CriterionKind kind, const std::string& letters, const std::string& caption,
                 const std::string& opening, const std::vector<std::string>* entries,
                 FieldAt<NumberGetter> field, const std::string& orKey = {},
                 const std::string& orCaption = {}, const std::string& orSuffix = {});
  /// A row of a check box and a text box; the record's text must begin with the box text.
  void AddPrefix(const std::string& letters, const std::string& caption, const std::string& opening,
                 FieldAt<TextGetter> field);
  int NextRow() const { return nextRow_; }
  void SkipRow() { ++nextRow_; }
  /// The control of child is enabled only while parent is checked (and enabled).
  void SetParent(const std::string& child, const std::string& parent);
  /// The sentence of one criterion.
  std::string Sentence(const Criterion& c) const;
  /// Describe() of the criteria table alone.
  std::string DescribeCriteria() const;
  int Find(std::string_view key) const;

  struct Value {
    std::string key;
    std::string text;
    int64_t number = 0;
  };
  std::vector<Value> values_;
  /// The compiled tests; pages with their own rules add theirs in Prepare.
  std::vector<FindStep> steps_;

 private:
  struct Prepared {
    const Criterion* c = nullptr;
    double x = 0;
    int64_t index = 0;
    bool orChecked = false;
    std::string pattern;  ///< lower-cased
  };

  std::string title_;
  std::vector<std::string> keys_;
  std::vector<PageControl> controls_;
  std::vector<Criterion> criteria_;
  std::vector<std::pair<std::string, std::string>> parents_;
  std::vector<Prepared> prepared_;
  int nextRow_ = 0;
};

/// Joins non-empty parts with " & ".
void AppendSentence(std::string& to, const std::string& sentence);

}  // namespace flockview::find
