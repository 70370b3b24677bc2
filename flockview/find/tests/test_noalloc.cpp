// Testing a record against criteria on every page allocates nothing (this program counts every
// allocation while the tests run).
#include <gtest/gtest.h>

// The replaced operator new and delete below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

#include "flockview/app/core/usertable.h"
#include "flockview/find/core/findcriteria.h"
#include "flockview/reports/core/hsrrecord.h"

namespace {
// Allocations are counted only while this flag is set, and both are atomic so allocations on any
// thread are counted.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  // Zero-size requests ask malloc for one byte, and failure throws as the standard operator new
  // does.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(n ? n : 1);
}
// Each replacement new uses malloc, so each delete frees.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace flockview;
using namespace flockview::find;

TEST(NoAllocTest, TestingRecordsAllocatesNothing) {
  FindSetup setup;
  setup.hrHeader = {"PKey=Login", "Name", "Key=Site"};
  CFindCriteria c(setup);
  using P = CFindCriteria;
  auto box = [&](int page, const std::string& letters, const std::string& v) {
    c.Page(page).SetChecked("B" + letters, true);
    c.Page(page).SetText("T" + letters, v);
  };
  // The name is longer than the small-string buffer, so any copy of the needle or a name would
  // allocate.
  box(P::kID, "NM", "a long name prefix beyond the small-string size");
  box(P::kHR, CSearchHR::Letters(0), "boston");
  box(P::kWorktime, "THO", "1");
  box(P::kMouse, "RC", "-1");
  box(P::kKbd, "KC", "10");
  box(P::kBreakTimer, "BDU", "3");
  box(P::kNDG, "MTU", "4");
  c.Page(P::kNDG).SetChecked("BMN", true);
  c.Page(P::kDisLevel).SetChecked("BNP", true);
  c.Page(P::kDisLocation).SetChecked("BCPDL", true);
  c.Page(P::kDisLocation).SetChecked("BHE", true);
  c.Time().SetChecked("BDT", true);
  c.Time().SetText("TDTN", "30");
  c.Time().SetChecked("BMS", true);
  c.Page(P::kMisc).SetChecked("BOK", true);
  c.Page(P::kMisc).SetChecked("BWE", true);
  ASSERT_TRUE(c.Describe(1800000000).Valid());
  // Prepare and all record setup run before counting starts, so only the allocations made by Test
  // are counted.
  c.Prepare({1800000000, false});

  std::vector<CHSRRecord> records(50);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].SetName(i % 2 ? "A LONG NAME PREFIX BEYOND THE SMALL-STRING SIZE and more" : "x");
    records[i].userRow = std::make_shared<CUserRow>("u");
    records[i].userRow->SetColumn(3, i % 3 ? "Boston" : "Lima");
    records[i].EditUsage().activeHours = 2;
    records[i].EditUsage().keypresses = 20;
    records[i].EditUsage().microBreakCompliance = 0;
    records[i].EditUsage().desktopRisk = 2;
    records[i].endOfPeriod = 1800000000 - static_cast<int32_t>(i) * 86400;
    records[i].EditSurvey().bodyAreas[28] = i % 5 != 0;
  }
  int passed = 0;
  counting = true;
  // Only this loop runs while counting; passed above zero shows that the tests really ran.
  for (const CHSRRecord& r : records) passed += c.Test(r);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(passed, 0);
}
