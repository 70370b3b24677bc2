#include "flockview/reports/core/hsrrecord.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "common/dailyrecord.h"
#include "common/localcalendar.h"
#include "flockview/reports/core/userrow.h"
#include "flockview/reports/core/recordwriter.h"

namespace flockview {

namespace {

constexpr int C(const char (&s)[3]) { return FieldCode(std::string_view(s, 2)); }

using R = CHSRRecord;

using Q = CSurveyAnswers;
using U = CUsageSummary;

// How the decoder stores one field: a dense table read with one switch per field.
enum class Op : uint8_t {
  Text, HeaderInt, HeaderByte, Int, Byte, Flag, Area, Real,
  CumulativeInt, CumulativeReal, Hundredths, Tenths, Pixels, BreakInterval,  // file forms
};
struct DecodeOp {
  Op op = Op::Int;
  uint8_t index = 0;  // text index (Text); body-area index (Area); place among the cumulative counts
  int32_t R::*headerInt = nullptr;
  uint8_t R::*headerByte = nullptr;
  uint8_t Q::*u8 = nullptr;
  bool Q::*flag = nullptr;
  int32_t U::*i32 = nullptr;
  float U::*real = nullptr;
};

DecodeOp OpOf(const HsrFieldInfo& def, int cumulativeBefore) {
  DecodeOp d;
  const FieldSlot& slot = def.slot;
  if (auto* text = std::get_if<RecordText>(&slot)) {
    d.op = Op::Text;
    d.index = text->index;
  } else if (auto* p = std::get_if<int32_t R::*>(&slot)) {
    d.op = Op::HeaderInt;
    d.headerInt = *p;
  } else if (auto* p = std::get_if<uint8_t R::*>(&slot)) {
    d.op = Op::HeaderByte;
    d.headerByte = *p;
  } else if (auto* p = std::get_if<uint8_t Q::*>(&slot)) {
    d.op = Op::Byte;
    d.u8 = *p;
  } else if (auto* p = std::get_if<bool Q::*>(&slot)) {
    d.op = Op::Flag;
    d.flag = *p;
  } else if (auto* p = std::get_if<int>(&slot)) {
    d.op = Op::Area;
    d.index = static_cast<uint8_t>(*p);
  } else if (auto* p = std::get_if<int32_t U::*>(&slot)) {
    d.op = Op::Int;
    d.i32 = *p;
  } else if (auto* p = std::get_if<float U::*>(&slot)) {
    d.op = Op::Real;
    d.real = *p;
  }
  switch (def.file) {
    case FileForm::Hundredths: d.op = Op::Hundredths; break;
    case FileForm::Tenths: d.op = Op::Tenths; break;
    case FileForm::Pixels: d.op = Op::Pixels; break;
    case FileForm::BreakInterval: d.op = Op::BreakInterval; break;
    case FileForm::Cumulative:
      d.op = def.kind == FieldKind::Real ? Op::CumulativeReal : Op::CumulativeInt;
      d.index = static_cast<uint8_t>(cumulativeBefore);
      break;
    default: break;
  }
  return d;
}

// A numeric field's value where the record holds it.
double NumberOf(const R& r, const FieldSlot& slot) {
  if (auto* p = std::get_if<int32_t R::*>(&slot)) return r.*(*p);
  if (auto* p = std::get_if<uint8_t R::*>(&slot)) return r.*(*p);
  if (auto* p = std::get_if<uint8_t Q::*>(&slot)) return r.Survey().*(*p);
  if (auto* p = std::get_if<bool Q::*>(&slot)) return r.Survey().*(*p) ? 1.0 : 0.0;
  if (auto* p = std::get_if<int>(&slot)) return r.Survey().bodyAreas[static_cast<size_t>(*p)] ? 1.0 : 0.0;
  if (auto* p = std::get_if<int32_t U::*>(&slot)) return r.Usage().*(*p);
  if (auto* p = std::get_if<float U::*>(&slot)) return r.Usage().*(*p);
  return 0;
}

int32_t IntOf(const R& r, const FieldSlot& slot) {
  if (auto* p = std::get_if<int32_t U::*>(&slot)) return r.Usage().*(*p);
  return r.*std::get<int32_t R::*>(slot);
}

float RealOf(const R& r, const FieldSlot& slot) { return r.Usage().*std::get<float U::*>(slot); }

struct Tables {
  std::vector<DecodeOp> ops;  // parallel to HsrFields()
  // First letter, second letter -> position in HsrFields(), -1 when none (any byte pair).
  std::array<std::array<int16_t, 256>, 256> byBytes;
  Tables() {
    for (auto& row : byBytes) row.fill(-1);
    const std::vector<HsrFieldInfo>& fields = HsrFields();
    int cumulative[2] = {0, 0};  // cumulative counts read so far: whole, real
    for (size_t i = 0; i < fields.size(); ++i) {
      const HsrFieldInfo& def = fields[i];
      int& before = cumulative[def.kind == FieldKind::Real ? 1 : 0];
      ops.push_back(OpOf(def, before));
      if (def.file == FileForm::Cumulative) ++before;
      byBytes['A' + def.code / 26]['A' + def.code % 26] = static_cast<int16_t>(i);
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

int32_t Sat32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float SatFloat(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Whole part of a number, limited to +-2^62 so sums of it with 32-bit values never overflow.
int64_t Whole(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), -kLimit, kLimit));
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// "%" followed by at least two more characters becomes the byte of those two hexadecimal digits.
std::string PercentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const void* hit = std::memchr(in.data() + i, '%', n - i);
    size_t p = hit ? static_cast<const char*>(hit) - in.data() : n;
    out.append(in.data() + i, p - i);
    if (p >= n) break;
    if (p + 2 < n) {
      out += static_cast<char>(HexValue(in[p + 1]) * 16 + HexValue(in[p + 2]));
      i = p + 3;
    } else {
      out.append(in.data() + p, n - p);
      break;
    }
  }
  return out;
}

// Decodes the escapes of one field into out (at least size bytes); false when an escape reaches
// past the field or gives a field end, which only the record text decoded whole reads right.
bool DecodeEscapes(const char* in, size_t size, char* out, size_t* outSize) {
  size_t o = 0;
  for (size_t i = 0; i < size;) {
    if (in[i] != '%') {
      out[o++] = in[i++];
      continue;
    }
    if (i + 2 >= size) return false;
    const char c = static_cast<char>(HexValue(static_cast<unsigned char>(in[i + 1])) * 16 +
                                     HexValue(static_cast<unsigned char>(in[i + 2])));
    if (c == kFieldEnd) return false;
    out[o++] = c;
    i += 3;
  }
  *outSize = o;
  return true;
}

// CRecordWriter::ReadInteger, with the usual short run of digits read here.
inline int64_t ReadInt(std::string_view text) {
  const size_t n = text.size();
  if (n == 0 || n > 18) return CRecordWriter::ReadInteger(text);
  int64_t value = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (d > 9) break;
    value = value * 10 + d;
  }
  // A sign or blank first goes the long way; digits then anything else end the number.
  return i == 0 ? CRecordWriter::ReadInteger(text) : value;
}

// CRecordWriter::ReadDouble, with the usual short plain decimal ("12.3456") read here: the quotient
// of two exact doubles, which division rounds as the general reading does.
inline double ReadDbl(std::string_view text) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t n = text.size();
  uint64_t mantissa = 0;
  size_t i = 0, point = n;
  for (; i < n && i < 16; ++i) {
    const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (d <= 9) {
      mantissa = mantissa * 10 + d;
    } else if (text[i] == '.' && point == n) {
      point = i;
    } else {
      break;
    }
  }
  const size_t digits = point == n ? i : i - 1;
  if (i == n && digits > 0 && digits <= 15 && text[0] != '.' )
    return static_cast<double>(mantissa) / kPow10[point == n ? 0 : n - 1 - point];
  return CRecordWriter::ReadDouble(text);
}

inline float ReadFlt(std::string_view text) {
  const double v = ReadDbl(text);
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// The first byte from p on that is a field end or (when percent is set) a "%"; stop when none.
// Eight bytes at a time: a byte equal to the one looked for is a zero byte of the word xor'ed with
// it, and below the first zero byte the test for zero bytes gives no false hit.
inline const char* NextMark(const char* p, const char* stop, bool percent) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t other = percent ? 0x2525252525252525ull : ~uint64_t{0};
  while (stop - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t a = ~w, b = w ^ other;
    const uint64_t hit = (((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh;
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
    p += 8;
  }
#endif
  while (p < stop && *p != kFieldEnd && !(percent && *p == '%')) ++p;
  return p;
}

// Length of the leading record of a line (see CHSRRecord::DecodeLeading).
size_t LeadingLength(std::string_view line) {
  const size_t n = line.size();
  if (n < 2) return n;
  for (size_t p = 0; p + 2 < n; ++p)
    if (line[p] == kFieldEnd && line[p + 1] == line[0] && line[p + 2] == line[1]) return p + 1;
  return n;
}

// The cumulative form of a real: the text whose value, less the base already written, reads back
// as exactly the member's value.
std::string FormatCumulative(float member, double base) {
  double v = static_cast<double>(member) + base;
  if (v == 0 || !std::isfinite(v)) return {};
  char buf[400];
  for (int decimals = std::fabs(v) < 0.01 || v < 0 ? 4 : 2; decimals <= 60; ++decimals) {
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n <= 0 || n >= static_cast<int>(sizeof buf)) break;
    std::string_view text(buf, n);
    if (SatFloat(CRecordWriter::ReadDouble(text) - base) == member) return std::string(text);
  }
  int n = std::snprintf(buf, sizeof buf, "%.17g", v);
  return std::string(buf, n > 0 ? n : 0);
}

// The natural-break bands from their running totals as read, then the compliances that were not
// supplied, derived from the usage summary.
void DeriveUsage(CUsageSummary& u, const int64_t fileWhole[2], const double fileReal[2]) {
  u.naturalBreaks15s = Sat32(fileWhole[0] - fileWhole[1]);
  u.naturalBreaks60s = Sat32(fileWhole[1] - Whole(fileReal[0]));
  u.naturalBreaks4m = SatFloat(fileReal[0] - fileReal[1]);
  u.naturalBreaks16m = SatFloat(fileReal[1]);

  double enabled;
  if (u.minutesActive != 0) {
    enabled = static_cast<double>(u.minutesActiveBT) / u.minutesActive;
  } else {
    // The timer switch is 0/1 in a report and a percentage of days in a period record.
    enabled = u.timedBreaksEnabled > 1 ? std::min(1.0, u.timedBreaksEnabled / 100.0)
                                       : std::max(0, u.timedBreaksEnabled);
  }
  if (u.basicBreakCompliance < 0) {
    double taken = u.timedBreaksTaken, skipped = u.timedBreaksSkipped;
    double ratio = taken + skipped == 0 ? 1.0 : taken / (taken + skipped);
    u.basicBreakCompliance = SatFloat(enabled * ratio);
  }
  if (u.overallBreakCompliance < 0) {
    common::BreakComplianceInputs in;
    in.enabled = enabled;
    in.completed = u.timedBreaksTaken;
    in.skipped = u.timedBreaksSkipped;
    in.preemptive = u.preemptiveBreaks;
    in.natural4min = static_cast<double>(u.naturalBreaks4m) + u.naturalBreaks16m;
    in.workSecs = static_cast<double>(u.activeHours) * 3600.0;
    in.avgBreakLen = u.avgBreakLength;
    in.delaySecs = u.delayedBreaks;
    in.avgBetween = u.avgTimeBetweenBreaks;
    u.overallBreakCompliance = SatFloat(common::OverallBreakComplianceOf(in));
  }
  if (u.microBreakCompliance < 0) {
    int64_t workSecs = std::max<int64_t>(0, Whole(static_cast<double>(u.activeHours) * 3600.0));
    double total = u.minutesActive != 0 ? u.minutesActive : std::max<int64_t>(1, workSecs / 60);
    double taken = std::round(u.microBreaksTaken), skipped = std::round(u.microBreaksSkipped);
    double fraction;
    if (u.minutesActive != 0) fraction = u.minutesActiveMB / total;
    else if (u.microBreaksEnabled != 0) fraction = 1;
    else fraction = std::min(total, (taken + skipped) * u.reminderFrequency) / total;
    double compliance = taken + skipped == 0 ? fraction : fraction * taken / (taken + skipped);
    u.microBreakCompliance = SatFloat(compliance);
  }
}

CUsageSummary DerivedDefaults() {
  CUsageSummary u;
  const int64_t whole[2] = {0, 0};
  const double real[2] = {0, 0};
  DeriveUsage(u, whole, real);
  return u;
}

}  // namespace

const char* const kUnknownCellText = "<Unknown>";

const char* StatusName(int status) {
  static const char* const kNames[] = {"Never Viewed", "No action yet", "Work In Progress",
                                       "Monitoring", "Resolved"};
  return status >= 0 && status <= 4 ? kNames[status] : nullptr;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TENVORA_RECORD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TENVORA_RECORD_POOL 0
#endif
#endif
#ifndef TENVORA_RECORD_POOL
#define TENVORA_RECORD_POOL 1
#endif

#if TENVORA_RECORD_POOL
// Slots of one record size in chunks of large pages. Each thread keeps a short list of free slots of
// its own and trades them with the shared list in batches, so threads that make records at once
// rarely meet at the lock. Chunks are kept for the life of the process.
class RecordPool {
 public:
  static constexpr size_t kSlot = (sizeof(CHSRRecord) + 15) & ~size_t{15};
  static constexpr size_t kLargePage = size_t{2} << 20;
  static constexpr size_t kChunk = size_t{16} << 20;
  static constexpr size_t kBatch = 64;

  struct Node {
    Node* next;
  };

  static RecordPool& Instance() {
    static RecordPool* pool = new RecordPool;  // outlives every thread's list
    return *pool;
  }

  // Up to kBatch free slots as a list from head to *tail (count in *n); null when no memory could
  // be had.
  Node* TakeBatch(size_t* n, Node** tail) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node* head = nullptr;
    size_t count = 0;
    *tail = nullptr;
    auto push = [&](Node* node) {
      node->next = head;
      if (!head) *tail = node;
      head = node;
      ++count;
    };
    while (free_ && count < kBatch) {
      Node* node = free_;
      free_ = node->next;
      push(node);
    }
    while (count < kBatch) {
      if (bump_ == bumpEnd_ && !NewChunk()) break;
      Node* node = reinterpret_cast<Node*>(bump_);
      bump_ += kSlot;
      push(node);
    }
    *n = count;
    return head;
  }

  // Takes back the list from head to tail.
  void GiveList(Node* head, Node* tail) {
    std::lock_guard<std::mutex> lock(mutex_);
    tail->next = free_;
    free_ = head;
  }

 private:
  bool NewChunk() {
    const size_t length = kChunk + kLargePage;
    void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    // Keep the part aligned to large pages.
    const uintptr_t at = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (at + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > at) ::munmap(map, aligned - at);
    const uintptr_t end = at + length, chunkEnd = aligned + kChunk;
    if (end > chunkEnd) ::munmap(reinterpret_cast<void*>(chunkEnd), end - chunkEnd);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), kChunk, MADV_HUGEPAGE);  // a hint: may be refused
#endif
    bump_ = reinterpret_cast<char*>(aligned);
    bumpEnd_ = bump_ + kChunk / kSlot * kSlot;
    return true;
  }

  std::mutex mutex_;
  Node* free_ = nullptr;
  char* bump_ = nullptr;
  char* bumpEnd_ = nullptr;
};

// This thread's free slots: a list being used and at most one full batch in reserve. Plain data, so
// it stays readable while the thread ends; the flusher returns the slots when the thread ends, and
// slots freed after that go straight to the shared list.
struct LocalSlots {
  RecordPool::Node* head;
  RecordPool::Node* tail;
  size_t count;
  RecordPool::Node* spareHead;
  RecordPool::Node* spareTail;
  bool flusherSet;
  bool gone;
};
thread_local LocalSlots localSlots;

struct LocalFlusher {
  ~LocalFlusher() {
    LocalSlots& local = localSlots;
    if (local.head) RecordPool::Instance().GiveList(local.head, local.tail);
    if (local.spareHead) RecordPool::Instance().GiveList(local.spareHead, local.spareTail);
    local.head = local.tail = local.spareHead = local.spareTail = nullptr;
    local.count = 0;
    local.gone = true;
  }
};
thread_local LocalFlusher localFlusher;

LocalSlots& Local() {
  LocalSlots& local = localSlots;
  if (!local.flusherSet) {
    local.flusherSet = true;
    LocalFlusher* volatile flusher = &localFlusher;  // returns the slots when the thread ends
    (void)flusher;
  }
  return local;
}
#endif

}  // namespace

void* CHSRRecord::operator new(std::size_t size) {
#if TENVORA_RECORD_POOL
  if (size == sizeof(CHSRRecord)) {
    LocalSlots& local = Local();
    if (!local.head) {
      if (local.spareHead) {
        local.head = local.spareHead;
        local.tail = local.spareTail;
        local.count = RecordPool::kBatch;
        local.spareHead = local.spareTail = nullptr;
      } else {
        local.head = RecordPool::Instance().TakeBatch(&local.count, &local.tail);
        if (!local.head) throw std::bad_alloc();
      }
    }
    RecordPool::Node* node = local.head;
    local.head = node->next;
    if (!local.head) local.tail = nullptr;
    --local.count;
    return node;
  }
#endif
  return ::operator new(size);
}

void CHSRRecord::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
#if TENVORA_RECORD_POOL
  if (size == sizeof(CHSRRecord)) {
    LocalSlots& local = Local();
    auto* node = static_cast<RecordPool::Node*>(p);
    if (local.gone) {
      RecordPool::Instance().GiveList(node, node);
      return;
    }
    node->next = local.head;
    if (!local.head) local.tail = node;
    local.head = node;
    if (++local.count == RecordPool::kBatch) {
      // A full list becomes the reserve; the reserve before it goes back to the shared list.
      if (local.spareHead) RecordPool::Instance().GiveList(local.spareHead, local.spareTail);
      local.spareHead = local.head;
      local.spareTail = local.tail;
      local.head = local.tail = nullptr;
      local.count = 0;
    }
    return;
  }
#endif
  (void)size;
  ::operator delete(p);
}

// The parts are compared bytewise with their defaults: they have no padding (bytes only; whole
// numbers and floats of four bytes only).
static_assert(sizeof(CSurveyAnswers) == 9 + kBodyAreaCount);
static_assert(sizeof(CUsageSummary) % 4 == 0 && alignof(CUsageSummary) == 4);

const CSurveyAnswers CHSRRecord::kNoSurvey{};
const CUsageSummary CHSRRecord::kNoUsage{};
const CUsageSummary CHSRRecord::kNoUsageRead = DerivedDefaults();

namespace {

// The text store: uint32_t ends[n], then the bytes. Its size for n texts of `bytes` in all.
size_t TextStoreSize(int n, size_t bytes) { return static_cast<size_t>(n) * sizeof(uint32_t) + bytes; }

char* CopyTextStore(const char* texts, uint16_t mask) {
  if (!texts) return nullptr;
  const int n = std::popcount(static_cast<unsigned>(mask));
  uint32_t bytes;
  std::memcpy(&bytes, texts + (n - 1) * sizeof(uint32_t), sizeof bytes);
  const size_t size = TextStoreSize(n, bytes);
  char* copy = new char[size];
  std::memcpy(copy, texts, size);
  return copy;
}

}  // namespace

CHSRRecord::CHSRRecord(const CHSRRecord& other)
    : recordNumber(other.recordNumber),
      endOfPeriod(other.endOfPeriod),
      surveyIncluded(other.surveyIncluded),
      reportStatus(other.reportStatus),
      userRow(other.userRow),
      usageDerived_(other.usageDerived_),
      textMask_(other.textMask_) {
  std::unique_ptr<CSurveyAnswers> survey(other.survey_ ? new CSurveyAnswers(*other.survey_) : nullptr);
  std::unique_ptr<CUsageSummary> usage(other.usage_ ? new CUsageSummary(*other.usage_) : nullptr);
  texts_ = CopyTextStore(other.texts_, other.textMask_);
  survey_ = survey.release();
  usage_ = usage.release();
}

CHSRRecord::CHSRRecord(CHSRRecord&& other) noexcept
    : recordNumber(other.recordNumber),
      endOfPeriod(other.endOfPeriod),
      surveyIncluded(other.surveyIncluded),
      reportStatus(other.reportStatus),
      userRow(std::move(other.userRow)),
      usageDerived_(other.usageDerived_),
      textMask_(other.textMask_),
      survey_(std::exchange(other.survey_, nullptr)),
      usage_(std::exchange(other.usage_, nullptr)),
      texts_(std::exchange(other.texts_, nullptr)) {
  other.textMask_ = 0;
}

CHSRRecord& CHSRRecord::operator=(const CHSRRecord& other) {
  if (this != &other) *this = CHSRRecord(other);
  return *this;
}

CHSRRecord& CHSRRecord::operator=(CHSRRecord&& other) noexcept {
  if (this == &other) return *this;
  delete survey_;
  delete usage_;
  delete[] texts_;
  recordNumber = other.recordNumber;
  endOfPeriod = other.endOfPeriod;
  surveyIncluded = other.surveyIncluded;
  reportStatus = other.reportStatus;
  userRow = std::move(other.userRow);
  usageDerived_ = other.usageDerived_;
  textMask_ = std::exchange(other.textMask_, 0);
  survey_ = std::exchange(other.survey_, nullptr);
  usage_ = std::exchange(other.usage_, nullptr);
  texts_ = std::exchange(other.texts_, nullptr);
  return *this;
}

CHSRRecord::~CHSRRecord() {
  delete survey_;
  delete usage_;
  delete[] texts_;
}

size_t CHSRRecord::PartBytes() const {
  size_t bytes = (survey_ ? sizeof(CSurveyAnswers) : 0) + (usage_ ? sizeof(CUsageSummary) : 0);
  if (texts_) {
    const int n = std::popcount(static_cast<unsigned>(textMask_));
    uint32_t end;
    std::memcpy(&end, texts_ + (n - 1) * sizeof(uint32_t), sizeof end);
    bytes += TextStoreSize(n, end);
  }
  return bytes;
}

CSurveyAnswers& CHSRRecord::EditSurvey() {
  if (!survey_) survey_ = new CSurveyAnswers();
  return *survey_;
}

CUsageSummary& CHSRRecord::EditUsage() {
  if (!usage_) usage_ = new CUsageSummary(Usage());
  return *usage_;
}

std::string_view CHSRRecord::Text(TextIndex index) const {
  const unsigned bit = 1u << index;
  if (!(textMask_ & bit)) return {};
  const int n = std::popcount(static_cast<unsigned>(textMask_));
  const int rank = std::popcount(static_cast<unsigned>(textMask_) & (bit - 1));
  uint32_t begin = 0, end;
  if (rank > 0) std::memcpy(&begin, texts_ + (rank - 1) * sizeof(uint32_t), sizeof begin);
  std::memcpy(&end, texts_ + rank * sizeof(uint32_t), sizeof end);
  return {texts_ + n * sizeof(uint32_t) + begin, end - begin};
}

void CHSRRecord::SetText(TextIndex index, std::string_view value) {
  if (index >= kTextCount) return;
  std::array<std::string_view, kTextCount> values;
  for (int i = 0; i < kTextCount; ++i) values[i] = Text(static_cast<TextIndex>(i));
  values[index] = value;
  uint32_t mask = textMask_ & ~(1u << index);
  if (!value.empty()) mask |= 1u << index;
  StoreTexts(mask, values.data());  // builds the new store before the old one goes
}

void CHSRRecord::StoreTexts(uint32_t mask, const std::string_view* values) {
  const int n = std::popcount(mask);
  size_t bytes = 0;
  for (int i = 0; i < kTextCount; ++i)
    if (mask >> i & 1u) bytes += values[i].size();
  if (bytes > std::numeric_limits<uint32_t>::max()) throw std::length_error("record texts too long");
  char* store = nullptr;
  if (n > 0) {
    store = new char[TextStoreSize(n, bytes)];
    char* out = store + n * sizeof(uint32_t);
    uint32_t end = 0;
    int k = 0;
    for (int i = 0; i < kTextCount; ++i) {
      if (!(mask >> i & 1u)) continue;
      if (!values[i].empty()) std::memcpy(out + end, values[i].data(), values[i].size());
      end += static_cast<uint32_t>(values[i].size());
      std::memcpy(store + k++ * sizeof(uint32_t), &end, sizeof end);
    }
  }
  delete[] texts_;
  texts_ = store;
  textMask_ = static_cast<uint16_t>(mask);
}

// A fresh record already holds the defaults: it is read without clearing.
CHSRRecord::CHSRRecord(std::string_view encoded) {
  if (!encoded.empty() && std::memchr(encoded.data(), '%', encoded.size()))
    DecodeFields(PercentDecode(encoded), false);
  else
    DecodeFields(encoded, false);
}

void CHSRRecord::Clear() { *this = CHSRRecord(); }

void CHSRRecord::Decode(std::string_view encoded) {
  Clear();
  // Most records hold no escape: they are read where they stand, without a copy.
  if (!encoded.empty() && std::memchr(encoded.data(), '%', encoded.size())) {
    const std::string decoded = PercentDecode(encoded);
    DecodeFields(decoded, false);
  } else {
    DecodeFields(encoded, false);
  }
}

size_t CHSRRecord::DecodeLeading(std::string_view line) { return DecodeFields(line, true); }

size_t CHSRRecord::DecodeWholeLeading(std::string_view line) {
  const size_t length = LeadingLength(line);
  Decode(line.substr(0, length));
  return length;
}

size_t CHSRRecord::DecodeFields(std::string_view run, bool leading) {
  // Natural breaks arrive cumulatively; keep the file values until every field is read.
  int64_t fileWhole[2] = {0, 0};  // NA, NB
  double fileReal[2] = {0, 0};    // NC, ND

  const Tables& tables = T();
  // The texts read so far (the last of a code wins), stored at the end in one piece.
  std::array<std::string_view, kTextCount> texts;
  std::array<std::string, kTextCount> owned;
  uint32_t textMask = 0;
  auto survey = [this]() -> CSurveyAnswers& { return survey_ ? *survey_ : EditSurvey(); };
  auto usage = [this]() -> CUsageSummary& { return usage_ ? *usage_ : EditUsage(); };
  auto store = [&](const char* field, size_t size) {
    if (size < 2) return;
    const int i =
        tables.byBytes[static_cast<unsigned char>(field[0])][static_cast<unsigned char>(field[1])];
    if (i < 0) return;
    const DecodeOp& op = tables.ops[static_cast<size_t>(i)];
    const std::string_view value(field + 2, size - 2);
    switch (op.op) {
      case Op::Text:
        // Kept as views until the end; an escaped text is in a buffer reused by the next field.
        texts[op.index] = value;
        textMask |= 1u << op.index;
        if (field < run.data() || field >= run.data() + run.size()) {
          owned[op.index].assign(value.data(), value.size());
          texts[op.index] = owned[op.index];
        }
        break;
      case Op::HeaderInt: this->*op.headerInt = Sat32(ReadInt(value)); break;
      case Op::HeaderByte: this->*op.headerByte = static_cast<uint8_t>(ReadInt(value)); break;
      case Op::Int: usage().*op.i32 = Sat32(ReadInt(value)); break;
      case Op::Byte: survey().*op.u8 = static_cast<uint8_t>(ReadInt(value)); break;
      case Op::Flag: survey().*op.flag = ReadInt(value) == 1; break;
      case Op::Area: survey().bodyAreas[op.index] = ReadInt(value) == 1; break;
      case Op::Real: usage().*op.real = ReadFlt(value); break;
      case Op::CumulativeInt:
        usage();
        fileWhole[op.index & 1] = ReadInt(value);
        break;
      case Op::CumulativeReal:
        usage();
        fileReal[op.index & 1] = ReadDbl(value);
        break;
      case Op::Hundredths: usage().*op.real = SatFloat(Whole(ReadDbl(value)) / 100.0); break;
      case Op::Tenths: usage().*op.real = SatFloat(Whole(ReadDbl(value)) / 10.0); break;
      case Op::Pixels: usage().*op.i32 = Sat32(ReadInt(value) / 2835); break;
      case Op::BreakInterval: {
        const int64_t v = ReadInt(value);
        usage().*op.i32 = Sat32(v > 239 ? v / 60 : v);
        break;
      }
    }
  };

  const char* const begin = run.data();
  const char* p = begin;
  const char* const stop = p + run.size();
  // A record boundary is a field end followed by the run's first two bytes.
  const bool split = leading && run.size() >= 2;
  const char a = split ? run[0] : 0, b = split ? run[1] : 0;
  size_t length = run.size();
  char small[256];     // a field with escapes, decoded
  std::string large;   // the same for a longer field
  bool escaped = false;  // the current field of a leading record holds a "%"
  const char* start = p;
  for (;; ++p) {
    p = NextMark(p, stop, leading);
    if (p == stop) break;
    if (*p != kFieldEnd) {
      escaped = true;
      continue;
    }
    const char* field = start;
    size_t size = static_cast<size_t>(p - start);
    start = p + 1;
    if (escaped) {
      escaped = false;
      char* out = size <= sizeof small ? small : (large.resize(size), large.data());
      if (!DecodeEscapes(field, size, out, &size)) return DecodeWholeLeading(run);
      field = out;
    }
    store(field, size);
    if (split && stop - p > 2 && p[1] == a && p[2] == b) {
      length = static_cast<size_t>(p + 1 - begin);
      break;
    }
  }
  // An escape in the unfinished last field may finish it.
  if (escaped) return DecodeWholeLeading(run);

  for (uint32_t i = 0; i < kTextCount; ++i)
    if ((textMask >> i & 1u) && texts[i].empty()) textMask &= ~(1u << i);
  if (textMask) StoreTexts(textMask, texts.data());
  if (usage_) DeriveUsage(*usage_, fileWhole, fileReal);
  usageDerived_ = true;  // without a usage summary of its own the record reads the derived defaults
  // A part that holds only its defaults (every record writes WD, for one) is not kept.
  if (usage_ && std::memcmp(usage_, &kNoUsageRead, sizeof(CUsageSummary)) == 0) {
    delete usage_;
    usage_ = nullptr;
  }
  if (survey_ && std::memcmp(survey_, &kNoSurvey, sizeof(CSurveyAnswers)) == 0) {
    delete survey_;
    survey_ = nullptr;
  }
  return length;
}

void CHSRRecord::Write(CRecordWriter& w) const {
  const CUsageSummary& u = Usage();
  for (const HsrFieldInfo& def : HsrFields()) {
    const int code = def.code;
    switch (def.file) {
      case FileForm::DateText:
        w.WriteText(code, common::FormatLocal(endOfPeriod, "%m-%d-%Y"));
        continue;
      case FileForm::Hundredths:
      case FileForm::Tenths: {
        const float v = RealOf(*this, def.slot);
        const double scale = def.file == FileForm::Hundredths ? 100.0 : 10.0;
        if (std::isfinite(v)) w.WriteInt(code, Whole(std::round(v * scale)));
        continue;
      }
      case FileForm::Pixels:
        w.WriteInt(code, static_cast<int64_t>(IntOf(*this, def.slot)) * 2835);
        continue;
      case FileForm::BreakInterval: {
        const int32_t v = IntOf(*this, def.slot);
        w.WriteInt(code, v <= 239 ? v : static_cast<int64_t>(v) * 60);
        continue;
      }
      case FileForm::Cumulative:
        // The four natural-break bands go out together, as running totals, where the last stands.
        if (code == C("ND")) {
          std::string textND = CRecordWriter::FormatReal(u.naturalBreaks16m);
          std::string textNC = FormatCumulative(u.naturalBreaks4m, CRecordWriter::ReadDouble(textND));
          int64_t nb = u.naturalBreaks60s + Whole(CRecordWriter::ReadDouble(textNC));
          int64_t na = u.naturalBreaks15s + nb;
          w.WriteInt(C("NA"), na);
          w.WriteInt(C("NB"), nb);
          w.WriteText(C("NC"), textNC);
          w.WriteText(C("ND"), textND);
        }
        continue;
      case FileForm::Supplied: {
        // A supplied compliance is written even when it is 0, so it is not derived on reading.
        const float v = RealOf(*this, def.slot);
        if (v == 0) w.WriteField(code, "0.0000");
        else if (v > 0) w.WriteReal(code, v);
        continue;
      }
      case FileForm::ZeroWritten: {
        // The default is not 0 (an absent work restriction length reads as 24), so 0 is written out
        // rather than left away, or it would come back as the default.
        const float v = RealOf(*this, def.slot);
        if (v == 0) w.WriteField(code, "0.0000");
        else w.WriteReal(code, v);
        continue;
      }
      case FileForm::Plain:
        break;
    }
    switch (def.kind) {
      case FieldKind::Text:
        w.WriteText(code, Text(static_cast<TextIndex>(std::get<RecordText>(def.slot).index)));
        break;
      case FieldKind::Int:
      case FieldKind::Time:
        w.WriteInt(code, IntOf(*this, def.slot));
        break;
      case FieldKind::Byte:
        w.WriteInt(code, static_cast<int64_t>(NumberOf(*this, def.slot)));
        break;
      case FieldKind::Flag:
        w.WriteFlag(code, NumberOf(*this, def.slot) != 0);
        break;
      case FieldKind::Real:
        w.WriteReal(code, RealOf(*this, def.slot));
        break;
    }
  }
  w.EndRecord();
}

std::string CHSRRecord::Encode() const {
  std::string text;
  CRecordWriter w;
  w.AttachText(&text);
  Write(w);
  return text;
}

const std::string* CHSRRecord::UserRowColumn(int column) const {
  if (!userRow || column < 0 || column >= CUserRow::kColumns) return nullptr;
  return &userRow->Column(column);
}

std::optional<std::string_view> CHSRRecord::TextField(int code) const {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def || def->kind != FieldKind::Text) return std::nullopt;
  return Text(static_cast<TextIndex>(std::get<RecordText>(def->slot).index));
}

bool CHSRRecord::SetTextField(int code, std::string_view value) {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def || def->kind != FieldKind::Text) return false;
  SetText(static_cast<TextIndex>(std::get<RecordText>(def->slot).index), value);
  return true;
}

std::optional<double> CHSRRecord::NumberField(int code) const {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def || def->kind == FieldKind::Text) return std::nullopt;
  return NumberOf(*this, def->slot);
}

bool CHSRRecord::SetNumberField(int code, double value) {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def || def->kind == FieldKind::Text) return false;
  const FieldSlot& slot = def->slot;
  const int32_t whole = Sat32(Whole(value));
  const uint8_t byte = static_cast<uint8_t>(std::clamp<int64_t>(Whole(value), 0, 255));
  if (auto* p = std::get_if<int32_t R::*>(&slot)) this->*(*p) = whole;
  else if (auto* p = std::get_if<uint8_t R::*>(&slot)) this->*(*p) = byte;
  else if (auto* p = std::get_if<uint8_t Q::*>(&slot)) EditSurvey().*(*p) = byte;
  else if (auto* p = std::get_if<bool Q::*>(&slot)) EditSurvey().*(*p) = value != 0;
  else if (auto* p = std::get_if<int>(&slot)) EditSurvey().bodyAreas[static_cast<size_t>(*p)] = value != 0;
  else if (auto* p = std::get_if<int32_t U::*>(&slot)) EditUsage().*(*p) = whole;
  else if (auto* p = std::get_if<float U::*>(&slot)) EditUsage().*(*p) = SatFloat(value);
  else return false;
  return true;
}

bool CHSRRecord::SameFields(const CHSRRecord& other) const {
  // Texts are present exactly when not empty, so equal texts have equal masks.
  if (textMask_ != other.textMask_) return false;
  for (int i = 0; i < kTextCount; ++i)
    if ((textMask_ >> i & 1u) && Text(static_cast<TextIndex>(i)) != other.Text(static_cast<TextIndex>(i)))
      return false;
  // A part that neither record holds reads as the same defaults in both.
  const bool surveys = survey_ || other.survey_;
  const bool usages = usage_ || other.usage_ || usageDerived_ != other.usageDerived_;
  const std::vector<HsrFieldInfo>& fields = HsrFields();
  const std::vector<DecodeOp>& ops = T().ops;
  for (size_t i = 0; i < fields.size(); ++i) {
    switch (ops[i].op) {
      case Op::Text: continue;
      case Op::HeaderInt:
      case Op::HeaderByte: break;
      case Op::Byte:
      case Op::Flag:
      case Op::Area:
        if (!surveys) continue;
        break;
      default:
        if (!usages) continue;
        break;
    }
    if (NumberOf(*this, fields[i].slot) != NumberOf(other, fields[i].slot)) return false;
  }
  return true;
}

bool NumberRecords(HsrRecordList& records, std::vector<std::pair<int32_t, int32_t>>* renumbered) {
  {
    // The usual case, every number set and unique, is told by one sort of the numbers.
    std::vector<uint32_t> numbers;
    numbers.reserve(records.size());
    for (const auto& r : records) numbers.push_back(static_cast<uint32_t>(r->recordNumber));
    std::sort(numbers.begin(), numbers.end());
    if ((numbers.empty() || numbers.front() != 0) &&
        std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end())
      return false;
  }
  bool modified = false;
  uint32_t largest = 0;
  std::unordered_set<uint32_t> used;
  std::unordered_map<uint32_t, std::vector<size_t>> holders;  // number -> later positions holding it
  used.reserve(records.size() * 2);
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t n = static_cast<uint32_t>(records[i]->recordNumber);
    largest = std::max(largest, n);
    if (n != 0) {
      used.insert(n);
      holders[n].push_back(i);
    }
  }
  // The next free number: the largest + 1, or (when that wraps or is taken) the smallest free one.
  uint32_t smallestFree = 1;
  auto next = [&]() -> uint32_t {
    uint32_t candidate = largest + 1;
    if (candidate == 0 || used.count(candidate)) {
      while (used.count(smallestFree)) ++smallestFree;
      candidate = smallestFree;
    }
    used.insert(candidate);
    largest = std::max(largest, candidate);
    return candidate;
  };
  std::vector<bool> fresh(records.size(), false);  // given a new, unique number already
  for (size_t i = 0; i < records.size(); ++i) {
    CHSRRecord& r = *records[i];
    if (r.recordNumber == 0) {
      int32_t n = static_cast<int32_t>(next());
      if (renumbered) renumbered->push_back({0, n});
      r.recordNumber = n;
      modified = true;
      continue;
    }
    if (fresh[i]) continue;
    auto it = holders.find(static_cast<uint32_t>(r.recordNumber));
    if (it == holders.end()) continue;
    for (size_t j : it->second) {
      if (j == i) continue;
      int32_t n = static_cast<int32_t>(next());
      if (renumbered) renumbered->push_back({records[j]->recordNumber, n});
      records[j]->recordNumber = n;
      fresh[j] = true;
    }
    holders.erase(it);
  }
  return modified;
}

}  // namespace flockview
