#include "flockview/find/core/findcriteria.h"

#include <algorithm>
#include <cstring>

#include "common/textcodec.h"

#include "flockview/find/core/findpresets.h"
#include "flockview/find/core/findvalues.h"

namespace flockview::find {

const char* const kNoSearchParameters = "<No search parameters selected yet>";
const char* const kBadDates = "<Bad dates>";
const char* const kCurrentFindSettings = "Current Find Settings: ";
const char* const kInvalidFindCaption = "Invalid 'Find'";

std::string InvalidFindMessage(FindValidity validity) {
  switch (validity) {
    case FindValidity::Valid:
      return {};
    case FindValidity::NothingSelected:
      return "You have not specified anything to find. Specify some find parameters and try again.";
    case FindValidity::BadDates:
      return "The date range you have specified is not valid. Start date must not be after end "
             "date.";
    case FindValidity::Unspecified:
      break;
  }
  return std::string("The current 'Find' has not been completely specified.\n\nLook for ") +
         kUnspecified + " in the search description for details and try again.";
}

CFindCriteria::CFindCriteria(const FindSetup& setup) {
  pages_.push_back(std::make_unique<CSearchID>());
  pages_.push_back(std::make_unique<CSearchHR>(setup.hrHeader));
  pages_.push_back(std::make_unique<CSearchWorktime>());
  pages_.push_back(std::make_unique<CSearchMouse>());
  pages_.push_back(std::make_unique<CSearchKbd>());
  pages_.push_back(std::make_unique<CSearchBreakTimer>());
  pages_.push_back(std::make_unique<CSearchNDG>());
  pages_.push_back(std::make_unique<CSearchDisLevel>());
  pages_.push_back(std::make_unique<CSearchDisLocation>());
  auto time = std::make_unique<CSearchTime>();
  time->SetDataFilesEnabled(setup.dataFilesEnabled);
  time_ = time.get();
  pages_.push_back(std::move(time));
  pages_.push_back(std::make_unique<CSearchMisc>(setup.misc));
  pages_.push_back(std::make_unique<CSearchPresets>());
}

CSearchPage* CFindCriteria::PageOfKey(std::string_view key) {
  for (auto& p : pages_)
    if (p->HasKey(key)) return p.get();
  return nullptr;
}

FindDescription CFindCriteria::Describe(int64_t now) const {
  FindDescription d;
  for (const auto& p : pages_) AppendSentence(d.text, p->Describe());
  if (d.text.empty()) {
    d.text = kNoSearchParameters;
    d.validity = FindValidity::NothingSelected;
    return d;
  }
  if (d.text.find(kUnspecified) != std::string::npos) {
    d.validity = FindValidity::Unspecified;
    return d;
  }
  // Only a date criterion in use can make the range empty: dates left in unused boxes never
  // block a find.
  const CSearchTime& t = *time_;
  if (t.Checked("BDT") && t.Number("IDTS") == CSearchTime::kBetween) {
    const DateWindow w = t.Window(now);
    if (w.start > w.end) {
      d.text = kBadDates;
      d.validity = FindValidity::BadDates;
      return d;
    }
  }
  d.validity = FindValidity::Valid;
  return d;
}

std::string CFindCriteria::PresetText(const std::string& description) const {
  std::string out = "PDESC=" + description + "\nPVERS=" + kPresetVersion + "\n";
  for (const auto& p : pages_) p->WriteLines(out);
  return out;
}

void CFindCriteria::ApplyLine(std::string_view key, std::string_view value) {
  // Every key is a type letter, two criterion characters and at most three more: anything else
  // (the description, text that is no preset) is nobody's, and is passed over at once.
  if (key.size() < 3 || key.size() > 6 || !std::strchr("TBCID", key[0])) return;
  // Texts are held in UTF-8; a text typed where Windows-1252 was in use is read as such.
  if (key[0] == 'T' && !common::IsUtf8(value)) {
    const std::string text = common::Cp1252ToUtf8(value);
    for (auto& p : pages_) p->ReadLine(key, text);
    return;
  }
  for (auto& p : pages_) p->ReadLine(key, value);
}

void CFindCriteria::ApplyPresetPiece(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    ApplyLine({}, line);
  else
    ApplyLine(line.substr(0, eq), line.substr(eq + 1));
}

void CFindCriteria::ApplyPresetText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // One read takes up to the line end (included) or 254 characters.
    size_t end = text.find('\n', pos);
    size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    if (stop - pos > kPresetPiece) stop = pos + kPresetPiece;
    ApplyPresetPiece(text.substr(pos, stop - pos));
    pos = stop;
  }
}

void CFindCriteria::Prepare(const FindContext& context) {
  program_.clear();
  for (auto& p : pages_) {
    p->Prepare(context);
    program_.insert(program_.end(), p->Steps().begin(), p->Steps().end());
  }
  // Every step must pass, so their order changes nothing but the time: fields of the record
  // first, in the order they lie, then what lies elsewhere.
  std::stable_sort(program_.begin(), program_.end(), [](const FindStep& a, const FindStep& b) {
    if (a.Cost() != b.Cost()) return a.Cost() < b.Cost();
    return a.part != b.part ? a.part < b.part : a.offset < b.offset;
  });
  fieldOffsets_.clear();
  textsRead_ = false;
  userColumn_ = -1;
  std::vector<std::pair<FieldPart, int32_t>> places;
  for (const FindStep& s : program_) {
    if (s.op == FindStep::Op::Prefix) textsRead_ = true;
    else if (s.op == FindStep::Op::Areas) places.push_back({FieldPart::Survey, 0});
    else if (s.offset >= 0 && s.part != FieldPart::Text) places.push_back({s.part, s.offset});
    if (s.op == FindStep::Op::Equals) userColumn_ = s.column;
  }
  std::sort(places.begin(), places.end());
  for (const auto& [part, offset] : places)
    if (fieldOffsets_.empty() || part != fieldOffsets_.back().first ||
        offset / 32 != fieldOffsets_.back().second / 32)
      fieldOffsets_.push_back({part, offset});
}

}  // namespace flockview::find
