#include "flockview/reports/core/hsrrecord.h"

#include <sys/mman.h>

#include <algorithm>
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

// How the decoder stores one field: a dense table read with one switch per field.
enum class Op : uint8_t {
  Text, Int, Byte, Flag, Area, Real,
  CumulativeInt, CumulativeReal, Hundredths, Tenths, Pixels, BreakInterval,  // file forms
};
struct DecodeOp {
  Op op = Op::Int;
  uint8_t index = 0;  // body-area index (Area); place among the cumulative counts of its kind
  std::string R::*text = nullptr;
  int32_t R::*i32 = nullptr;
  uint8_t R::*u8 = nullptr;
  bool R::*flag = nullptr;
  float R::*real = nullptr;
};

DecodeOp OpOf(const HsrFieldInfo& def, int cumulativeBefore) {
  DecodeOp d;
  switch (def.kind) {
    case FieldKind::Text:
      d.op = Op::Text;
      d.text = std::get<std::string R::*>(def.slot);
      break;
    case FieldKind::Int:
    case FieldKind::Time:
      d.op = Op::Int;
      d.i32 = std::get<int32_t R::*>(def.slot);
      break;
    case FieldKind::Byte:
      d.op = Op::Byte;
      d.u8 = std::get<uint8_t R::*>(def.slot);
      break;
    case FieldKind::Flag:
      if (auto* idx = std::get_if<int>(&def.slot)) {
        d.op = Op::Area;
        d.index = static_cast<uint8_t>(*idx);
      } else {
        d.op = Op::Flag;
        d.flag = std::get<bool R::*>(def.slot);
      }
      break;
    case FieldKind::Real:
      d.op = Op::Real;
      d.real = std::get<float R::*>(def.slot);
      break;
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

CHSRRecord::CHSRRecord() = default;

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
  auto store = [&](const char* field, size_t size) {
    if (size < 2) return;
    const int i =
        tables.byBytes[static_cast<unsigned char>(field[0])][static_cast<unsigned char>(field[1])];
    if (i < 0) return;
    const DecodeOp& op = tables.ops[static_cast<size_t>(i)];
    const std::string_view value(field + 2, size - 2);
    switch (op.op) {
      case Op::Text: (this->*op.text).assign(value.data(), value.size()); break;
      case Op::Int: this->*op.i32 = Sat32(ReadInt(value)); break;
      case Op::Byte: this->*op.u8 = static_cast<uint8_t>(ReadInt(value)); break;
      case Op::Flag: this->*op.flag = ReadInt(value) == 1; break;
      case Op::Area: bodyAreas[op.index] = ReadInt(value) == 1; break;
      case Op::Real: this->*op.real = ReadFlt(value); break;
      case Op::CumulativeInt: fileWhole[op.index & 1] = ReadInt(value); break;
      case Op::CumulativeReal: fileReal[op.index & 1] = ReadDbl(value); break;
      case Op::Hundredths: this->*op.real = SatFloat(Whole(ReadDbl(value)) / 100.0); break;
      case Op::Tenths: this->*op.real = SatFloat(Whole(ReadDbl(value)) / 10.0); break;
      case Op::Pixels: this->*op.i32 = Sat32(ReadInt(value) / 2835); break;
      case Op::BreakInterval: {
        const int64_t v = ReadInt(value);
        this->*op.i32 = Sat32(v > 239 ? v / 60 : v);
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

  // Cumulative counts into bands.
  naturalBreaks15s = Sat32(fileWhole[0] - fileWhole[1]);
  naturalBreaks60s = Sat32(fileWhole[1] - Whole(fileReal[0]));
  naturalBreaks4m = SatFloat(fileReal[0] - fileReal[1]);
  naturalBreaks16m = SatFloat(fileReal[1]);

  // Compliances that were not supplied are derived from the usage summary.
  double enabled;
  if (minutesActive != 0) {
    enabled = static_cast<double>(minutesActiveBT) / minutesActive;
  } else {
    // The timer switch is 0/1 in a report and a percentage of days in a period record.
    enabled = timedBreaksEnabled > 1 ? std::min(1.0, timedBreaksEnabled / 100.0)
                                     : std::max(0, timedBreaksEnabled);
  }
  if (basicBreakCompliance < 0) {
    double taken = timedBreaksTaken, skipped = timedBreaksSkipped;
    double ratio = taken + skipped == 0 ? 1.0 : taken / (taken + skipped);
    basicBreakCompliance = SatFloat(enabled * ratio);
  }
  if (overallBreakCompliance < 0) {
    common::BreakComplianceInputs in;
    in.enabled = enabled;
    in.completed = timedBreaksTaken;
    in.skipped = timedBreaksSkipped;
    in.preemptive = preemptiveBreaks;
    in.natural4min = static_cast<double>(naturalBreaks4m) + naturalBreaks16m;
    in.workSecs = static_cast<double>(activeHours) * 3600.0;
    in.avgBreakLen = avgBreakLength;
    in.delaySecs = delayedBreaks;
    in.avgBetween = avgTimeBetweenBreaks;
    overallBreakCompliance = SatFloat(common::OverallBreakComplianceOf(in));
  }
  if (microBreakCompliance < 0) {
    int64_t workSecs = std::max<int64_t>(0, Whole(static_cast<double>(activeHours) * 3600.0));
    double total = minutesActive != 0 ? minutesActive : std::max<int64_t>(1, workSecs / 60);
    double taken = std::round(microBreaksTaken), skipped = std::round(microBreaksSkipped);
    double fraction;
    if (minutesActive != 0) fraction = minutesActiveMB / total;
    else if (microBreaksEnabled != 0) fraction = 1;
    else fraction = std::min(total, (taken + skipped) * reminderFrequency) / total;
    double compliance = taken + skipped == 0 ? fraction : fraction * taken / (taken + skipped);
    microBreakCompliance = SatFloat(compliance);
  }
  return length;
}

void CHSRRecord::Write(CRecordWriter& w) const {
  for (const HsrFieldInfo& def : HsrFields()) {
    const int code = def.code;
    switch (def.file) {
      case FileForm::DateText:
        w.WriteText(code, common::FormatLocal(endOfPeriod, "%m-%d-%Y"));
        continue;
      case FileForm::Hundredths:
      case FileForm::Tenths: {
        const float v = this->*std::get<float R::*>(def.slot);
        const double scale = def.file == FileForm::Hundredths ? 100.0 : 10.0;
        if (std::isfinite(v)) w.WriteInt(code, Whole(std::round(v * scale)));
        continue;
      }
      case FileForm::Pixels:
        w.WriteInt(code, static_cast<int64_t>(this->*std::get<int32_t R::*>(def.slot)) * 2835);
        continue;
      case FileForm::BreakInterval: {
        const int32_t v = this->*std::get<int32_t R::*>(def.slot);
        w.WriteInt(code, v <= 239 ? v : static_cast<int64_t>(v) * 60);
        continue;
      }
      case FileForm::Cumulative:
        // The four natural-break bands go out together, as running totals, where the last stands.
        if (code == C("ND")) {
          std::string textND = CRecordWriter::FormatReal(naturalBreaks16m);
          std::string textNC = FormatCumulative(naturalBreaks4m, CRecordWriter::ReadDouble(textND));
          int64_t nb = naturalBreaks60s + Whole(CRecordWriter::ReadDouble(textNC));
          int64_t na = naturalBreaks15s + nb;
          w.WriteInt(C("NA"), na);
          w.WriteInt(C("NB"), nb);
          w.WriteText(C("NC"), textNC);
          w.WriteText(C("ND"), textND);
        }
        continue;
      case FileForm::Supplied: {
        // A supplied compliance is written even when it is 0, so it is not derived on reading.
        const float v = this->*std::get<float R::*>(def.slot);
        if (v == 0) w.WriteField(code, "0.0000");
        else if (v > 0) w.WriteReal(code, v);
        continue;
      }
      case FileForm::ZeroWritten: {
        // The default is not 0 (an absent work restriction length reads as 24), so 0 is written out
        // rather than left away, or it would come back as the default.
        const float v = this->*std::get<float R::*>(def.slot);
        if (v == 0) w.WriteField(code, "0.0000");
        else w.WriteReal(code, v);
        continue;
      }
      case FileForm::Plain:
        break;
    }
    switch (def.kind) {
      case FieldKind::Text:
        w.WriteText(code, this->*std::get<std::string R::*>(def.slot));
        break;
      case FieldKind::Int:
      case FieldKind::Time:
        w.WriteInt(code, this->*std::get<int32_t R::*>(def.slot));
        break;
      case FieldKind::Byte:
        w.WriteInt(code, this->*std::get<uint8_t R::*>(def.slot));
        break;
      case FieldKind::Flag:
        if (auto* idx = std::get_if<int>(&def.slot))
          w.WriteFlag(code, bodyAreas[static_cast<size_t>(*idx)]);
        else
          w.WriteFlag(code, this->*std::get<bool R::*>(def.slot));
        break;
      case FieldKind::Real:
        w.WriteReal(code, this->*std::get<float R::*>(def.slot));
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

const std::string* CHSRRecord::TextField(int code) const {
  return const_cast<CHSRRecord*>(this)->TextField(code);
}

std::string* CHSRRecord::TextField(int code) {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def || def->kind != FieldKind::Text) return nullptr;
  return &(this->*std::get<std::string CHSRRecord::*>(def->slot));
}

std::optional<double> CHSRRecord::NumberField(int code) const {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def) return std::nullopt;
  switch (def->kind) {
    case FieldKind::Text: return std::nullopt;
    case FieldKind::Int:
    case FieldKind::Time: return this->*std::get<int32_t CHSRRecord::*>(def->slot);
    case FieldKind::Byte: return this->*std::get<uint8_t CHSRRecord::*>(def->slot);
    case FieldKind::Flag:
      if (auto* idx = std::get_if<int>(&def->slot)) return bodyAreas[*idx] ? 1.0 : 0.0;
      return (this->*std::get<bool CHSRRecord::*>(def->slot)) ? 1.0 : 0.0;
    case FieldKind::Real: return this->*std::get<float CHSRRecord::*>(def->slot);
  }
  return std::nullopt;
}

bool CHSRRecord::SetNumberField(int code, double value) {
  const HsrFieldInfo* def = FindHsrField(code);
  if (!def) return false;
  switch (def->kind) {
    case FieldKind::Text: return false;
    case FieldKind::Int:
    case FieldKind::Time:
      this->*std::get<int32_t CHSRRecord::*>(def->slot) = Sat32(Whole(value));
      return true;
    case FieldKind::Byte:
      this->*std::get<uint8_t CHSRRecord::*>(def->slot) =
          static_cast<uint8_t>(std::clamp<int64_t>(Whole(value), 0, 255));
      return true;
    case FieldKind::Flag:
      if (auto* idx = std::get_if<int>(&def->slot)) bodyAreas[*idx] = value != 0;
      else this->*std::get<bool CHSRRecord::*>(def->slot) = value != 0;
      return true;
    case FieldKind::Real:
      this->*std::get<float CHSRRecord::*>(def->slot) = SatFloat(value);
      return true;
  }
  return false;
}

bool CHSRRecord::SameFields(const CHSRRecord& other) const {
  for (const HsrFieldInfo& def : HsrFields()) {
    if (def.kind == FieldKind::Text) {
      if (*TextField(def.code) != *other.TextField(def.code)) return false;
    } else if (NumberField(def.code) != other.NumberField(def.code)) {
      return false;
    }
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
