#pragma once
// The complete set of Find criteria: the pages in dialog order, the find description with its
// validity, the preset text that stores every page's criterion lines, and the test of one record
// against every page.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flockview/find/core/searchpage.h"
#include "flockview/find/core/searchpages.h"

namespace flockview::find {

/// "<No search parameters selected yet>", "<Bad dates>".
extern const char* const kNoSearchParameters;
extern const char* const kBadDates;
/// "Current Find Settings: ", the description line's lead.
extern const char* const kCurrentFindSettings;
/// "Invalid 'Find'": caption of the invalid-find messages.
extern const char* const kInvalidFindCaption;

enum class FindValidity { Valid, NothingSelected, Unspecified, BadDates };

/// The find description and whether the find can run.
struct FindDescription {
  std::string text;
  FindValidity validity = FindValidity::NothingSelected;
  bool Valid() const { return validity == FindValidity::Valid; }
};

/// The message an invalid find shows (empty for a valid one).
std::string InvalidFindMessage(FindValidity validity);

/// What the pages are built from.
struct FindSetup {
  std::vector<std::string> hrHeader;  ///< the user table's header cells (grouping keys become criteria)
  MiscTexts misc = MiscTexts::Defaults();
  bool dataFilesEnabled = false;
};

class CFindCriteria {
 public:
  /// Page indices in dialog order.
  enum PageIndex {
    kID, kHR, kWorktime, kMouse, kKbd, kBreakTimer, kNDG, kDisLevel, kDisLocation, kTime, kMisc,
    kPresets, kPageCount
  };

  explicit CFindCriteria(const FindSetup& setup = {});
  CFindCriteria(const CFindCriteria&) = delete;
  CFindCriteria& operator=(const CFindCriteria&) = delete;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  CSearchPage& Page(int index) { return *pages_[index]; }
  const CSearchPage& Page(int index) const { return *pages_[index]; }
  CSearchTime& Time() { return *time_; }
  const CSearchTime& Time() const { return *time_; }
  /// The page of a key, or null.
  CSearchPage* PageOfKey(std::string_view key);

  /// The pages' descriptions joined by " & " and the validity: nothing checked, a value left
  /// unspecified, or a date range whose start lies after its end (now gives "today").
  FindDescription Describe(int64_t now) const;

  /// A preset file's text: "PDESC=" description, "PVERS=5.0.17.0", then every page's lines.
  std::string PresetText(const std::string& description) const;
  /// Hands one line's key and value to every page (a key no page can have is passed over). A text
  /// value (key "T...") that is not UTF-8 is read as Windows-1252.
  void ApplyLine(std::string_view key, std::string_view value);
  /// Longest piece of a preset line read at once.
  static constexpr size_t kPresetPiece = 254;
  /// Applies one piece of a preset file (a line with or without its end, at most kPresetPiece).
  void ApplyPresetPiece(std::string_view piece);
  /// Applies a preset file's text: lines of at most 254 characters (longer ones are taken in
  /// pieces), the line end cut, key before the first "=" and value after it.
  void ApplyPresetText(std::string_view text);

  /// Reads every page's boxes and joins their compiled tests into one list, cheapest first.
  void Prepare(const FindContext& context);
  /// Fetches ahead what testing the record will read (after Prepare): first the record itself,
  /// then (a few records later, once it is in) the parts, texts and user row it points to.
  void PrefetchFields(const CHSRRecord& record) const { __builtin_prefetch(&record); }
  void Prefetch(const CHSRRecord& record) const {
    for (const auto& [part, offset] : fieldOffsets_)
      if (part != FieldPart::Record) __builtin_prefetch(detail::PartBase(part, record) + offset);
    if (textsRead_) __builtin_prefetch(record.TextStoreAddress());
    if (userColumn_ >= 0 && record.userRow) __builtin_prefetch(&record.userRow->Column(userColumn_));
  }
  /// True when every page passes the record (after Prepare). Allocates nothing.
  bool Test(const CHSRRecord& record) const { return RunSteps(program_, record); }
  /// The joined tests (after Prepare).
  const std::vector<FindStep>& Program() const { return program_; }

 private:
  std::vector<std::unique_ptr<CSearchPage>> pages_;
  std::vector<FindStep> program_;      // every page's steps, after Prepare
  // Fields the steps read outside the record itself, one per 32 bytes of a part.
  std::vector<std::pair<FieldPart, int32_t>> fieldOffsets_;
  bool textsRead_ = false;  // a step reads a text
  int userColumn_ = -1;                // a user-row column the steps read
  CSearchTime* time_ = nullptr;
};

}  // namespace flockview::find
