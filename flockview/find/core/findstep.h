#pragma once
// One compiled test of a find: what Prepare turns a checked criterion into. A step reads one field
// of the record straight from its place (or through the field's getter when the field is worked
// out), compares it with bounds worked out beforehand, and passes or fails. Every page's tests
// become a list of steps; the whole find is one list, cheapest steps first, so testing a record
// is a tight loop with no calls through pages, no text formatting and no allocation.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "flockview/reports/core/hsrrecord.h"
#include "flockview/reports/core/userrow.h"

namespace flockview::find {

using NumberGetter = double (*)(const CHSRRecord&);
using RecordPredicate = bool (*)(const CHSRRecord&);

/// How a field is read: straight from its offset as its stored type, or through its getter.
enum class FieldLoad : uint8_t { Call, I32, F32, U8, Bool };
/// The part of a record a field lies in: the record itself, its survey answers, its usage summary
/// (an offset into that part), or its texts (a text index).
enum class FieldPart : uint8_t { Record, Survey, Usage, Text };

struct FindStep {
  enum class Op : uint8_t {
    Range,   ///< lo <= value <= hi (value rounded to float first when toFloat); negate inverts
    Pred,    ///< the field's predicate
    Prefix,  ///< the text at offset begins with the needle, ASCII case ignored
    Equals,  ///< the user row's column equals the needle, ASCII case ignored
    Areas,   ///< the body-area flags against the marked areas
    Never,   ///< fails every record (a list index outside its list)
  };
  /// The body-area matches (Areas).
  enum AreaMatch : uint8_t { kSome, kAll, kNone, kAny };

  Op op = Op::Never;
  FieldLoad load = FieldLoad::Call;
  bool negate = false;
  bool toFloat = false;
  uint8_t match = kSome;
  FieldPart part = FieldPart::Record;
  int32_t offset = -1;  ///< the field's place in its part (-1: unknown)
  int32_t column = 0;   ///< Equals
  uint32_t needleSize = 0;
  const char* needle = nullptr;  ///< lower-cased, kept by the page that made the step
  double lo = 0, hi = 0;
  NumberGetter number = nullptr;
  RecordPredicate pred = nullptr;
  /// Areas: one byte per marked area (1), as the record keeps its flags: areas 0..23, then the
  /// last eight areas with those already in the third word left 0.
  uint64_t areas[4] = {};

  /// The order steps run in: fields of the record itself first, worked-out fields, then texts
  /// kept apart from the record, then the user row.
  int Cost() const {
    switch (op) {
      case Op::Never: return 0;
      case Op::Range: return load == FieldLoad::Call ? 2 : 1;
      case Op::Areas: return 1;
      case Op::Pred: return 2;
      case Op::Prefix: return 3;
      case Op::Equals: return 4;
    }
    return 5;
  }
};

namespace detail {
inline unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline bool MatchesLowered(std::string_view text, const FindStep& s, bool whole) {
  if (text.size() < s.needleSize || (whole && text.size() != s.needleSize)) return false;
  const char* t = text.data();
  for (uint32_t i = 0; i < s.needleSize; ++i)
    if (LowerAscii(static_cast<unsigned char>(t[i])) != static_cast<unsigned char>(s.needle[i]))
      return false;
  return true;
}
// Where a part of the record begins (Record, Survey, Usage).
inline const char* PartBase(FieldPart part, const CHSRRecord& r) {
  switch (part) {
    case FieldPart::Survey: return reinterpret_cast<const char*>(&r.Survey());
    case FieldPart::Usage: return reinterpret_cast<const char*>(&r.Usage());
    default: return reinterpret_cast<const char*>(&r);
  }
}
inline double Load(const FindStep& s, const CHSRRecord& r) {
  const char* at = PartBase(s.part, r) + s.offset;
  switch (s.load) {
    case FieldLoad::I32: { int32_t v; std::memcpy(&v, at, sizeof v); return v; }
    case FieldLoad::F32: { float v; std::memcpy(&v, at, sizeof v); return v; }
    case FieldLoad::U8: return static_cast<unsigned char>(*at);
    case FieldLoad::Bool: { bool v; std::memcpy(&v, at, sizeof v); return v ? 1.0 : 0.0; }
    case FieldLoad::Call: break;
  }
  return s.number(r);
}
}  // namespace detail

/// Whether the record passes one step.
[[gnu::always_inline]] inline bool RunStep(const FindStep& s, const CHSRRecord& r) {
  switch (s.op) {
    case FindStep::Op::Range: {
      double v = detail::Load(s, r);
      if (s.toFloat) v = static_cast<float>(v);
      return (v >= s.lo && v <= s.hi) != s.negate;
    }
    case FindStep::Op::Pred:
      return s.pred(r);
    case FindStep::Op::Prefix:
      return detail::MatchesLowered(r.Text(static_cast<CHSRRecord::TextIndex>(s.offset)), s, false);
    case FindStep::Op::Equals: {
      static const std::string kNone;
      return detail::MatchesLowered(r.userRow ? r.userRow->Column(s.column) : kNone, s, true);
    }
    case FindStep::Op::Areas: {
      // Four 8-byte reads of the one-byte flags; the last ends with the last flag and overlaps
      // the third (its mask leaves the overlap out).
      static_assert(sizeof(bool) == 1 && kBodyAreaCount > 24 && kBodyAreaCount <= 32);
      const char* at = reinterpret_cast<const char*>(r.Survey().bodyAreas.data());
      uint64_t flags[4];
      std::memcpy(&flags[0], at, 8);
      std::memcpy(&flags[1], at + 8, 8);
      std::memcpy(&flags[2], at + 16, 8);
      std::memcpy(&flags[3], at + kBodyAreaCount - 8, 8);
      uint64_t hit = 0, all = 0, any = 0;
      for (int i = 0; i < 4; ++i) {
        hit |= flags[i] & s.areas[i];
        all |= (flags[i] & s.areas[i]) ^ s.areas[i];
        any |= flags[i];
      }
      switch (s.match) {
        case FindStep::kAll: return all == 0;
        case FindStep::kNone: return hit == 0;
        case FindStep::kAny: return any != 0;
        default: return hit != 0;
      }
    }
    case FindStep::Op::Never:
      return false;
  }
  return false;
}

/// Whether the record passes every step.
inline bool RunSteps(const std::vector<FindStep>& steps, const CHSRRecord& r) {
  for (const FindStep& s : steps)
    if (!RunStep(s, r)) return false;
  return true;
}

/// The bounds of a compliance level as a range of the stored fraction: a value v (a float) passes
/// CompliancePasses(index, v) exactly when lo <= v <= hi. False for an index outside the list.
bool ComplianceRange(int index, double& lo, double& hi);
/// The same for the risk levels (RiskPasses).
bool RiskRange(int index, double& lo, double& hi);

}  // namespace flockview::find
