/*
 * Tests the progress reporter. Stages, text and position reach a sink as ProgressReport records. A
 * sub-range maps a child's own stage onto a slice of the parent and hands the parent the end of
 * that slice when it closes. Position reports are throttled by the Options interval, and a
 * CancelToken shares cancellation across threads and children. RecordingProgressSink keeps every
 * report and counts closes, so the tests can compare exact sequences.
 */
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A zero interval turns throttling off, so every change produces a report.
const Progress::Options kEveryChange{std::chrono::milliseconds(0)};

}  // namespace

TEST(Progress, StagesTextAndPositionReachTheSinkInOrder) {
  RecordingProgressSink sink;
  {
    // The empty braces give a default token; the sink is closed when p leaves scope.
    Progress p(&sink, {}, kEveryChange);
    p.Stage("Loading", 4);
    p.Advance();
    p.Set(3);
    p.Text("three done");
    p.Set(9);  // clamped to the total
    p.Stage("Writing", 0);
  }
  // fraction is done / total, so 1 of 4 gives 0.25 and 3 of 4 gives 0.75; Text changes only the
  // text, and a stage with total 0 reports fraction 0.
  std::vector<ProgressReport> want = {
      {"Loading", "", 0, 4, 0.0},    {"Loading", "", 1, 4, 0.25},
      {"Loading", "", 3, 4, 0.75},   {"Loading", "three done", 3, 4, 0.75},
      {"Loading", "three done", 4, 4, 1.0}, {"Writing", "", 0, 0, 0.0},
  };
  EXPECT_EQ(sink.Reports(), want);
  EXPECT_EQ(sink.ClosedCount(), 1);
}

TEST(Progress, SubRangeMapsOntoItsPartOfTheParentAndHandsBack) {
  RecordingProgressSink sink;
  Progress p(&sink, {}, kEveryChange);
  p.Stage("Build", 10);
  p.Set(2);
  {
    // Sub(2, 6) gives the child steps 2 to 6 of the parent's 10, that is fractions 0.2 to 0.6; the
    // sink sees the child's own title and total.
    Progress child = p.Sub(2, 6);
    child.Stage("Reports", 4);
    child.Set(2);
    ProgressReport r = sink.Reports().back();
    EXPECT_EQ(r.title, "Reports");
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.total, 4);
    EXPECT_DOUBLE_EQ(r.fraction, 0.4);  // 0.2 + 0.4 * 2/4
    {
      Progress grandchild = child.Sub(2, 4);
      grandchild.Stage("Files", 2);
      grandchild.Set(1);
      // child.Sub(2, 4) covers the child's second half, fractions 0.4 to 0.6 of the whole, so the
      // grandchild's 1 of 2 lands at 0.5.
      EXPECT_DOUBLE_EQ(sink.Reports().back().fraction, 0.5);
    }
    // Destroying the grandchild restores the child's stage and moves it to the end of the
    // grandchild's range, 4 of 4.
    EXPECT_EQ(sink.Reports().back().title, "Reports");
    EXPECT_EQ(sink.Reports().back().done, 4);
  }
  // In the same way, the child's end hands the parent its range end: 6 of 10, or 0.6.
  ProgressReport r = sink.Reports().back();
  EXPECT_EQ(r.title, "Build");
  EXPECT_EQ(r.done, 6);
  EXPECT_DOUBLE_EQ(r.fraction, 0.6);
  EXPECT_EQ(sink.ClosedCount(), 0);  // only the outermost closes the sink
  p.Close();
  // A second Close is ignored.
  p.Close();
  EXPECT_EQ(sink.ClosedCount(), 1);
}

TEST(Progress, ThrottlesPositionButNotStagesOrTheEnd) {
  RecordingProgressSink sink;
  {
    // With a one-hour interval, only the opening report of each stage and the report that reaches
    // the total get through, out of a million Advance calls.
    Progress p(&sink, {}, Progress::Options{std::chrono::hours(1)});
    p.Stage("Parsing", 1'000'000);
    for (int i = 0; i < 1'000'000; ++i) p.Advance();
    p.Stage("Done", 0);
  }
  std::vector<ProgressReport> want = {
      {"Parsing", "", 0, 1'000'000, 0.0},
      {"Parsing", "", 1'000'000, 1'000'000, 1.0},
      {"Done", "", 0, 0, 0.0},
  };
  EXPECT_EQ(sink.Reports(), want);
}

TEST(Progress, ClosedByScopeWhenWorkThrows) {
  RecordingProgressSink sink;
  try {
    // Default options and token; closing relies on destructors running as the exception unwinds,
    // the child first and then p.
    Progress p(&sink);
    p.Stage("Work", 3);
    Progress child = p.Sub(0, 3);
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(sink.ClosedCount(), 1);
}

TEST(Progress, CancelFromAnotherThreadReachesChildren) {
  CancelToken token;
  // A null sink is allowed; only cancellation is observed here.
  Progress p(nullptr, token);
  p.Stage("Loop", 0);
  Progress child = p.Sub(0, 0);
  // The thread cancels its own copy of the token, so copies share one cancelled state that both p
  // and the child read.
  std::thread other([token] { token.Cancel(); });
  // The spin is bounded, so a cancel that never arrives ends as a failure rather than a hang.
  int spins = 0;
  while (!child.Cancelled() && spins < 100'000'000) ++spins;
  other.join();
  EXPECT_TRUE(child.Cancelled());
  EXPECT_TRUE(p.Cancelled());
}

TEST(Progress, AdvanceFromSeveralThreadsCountsEveryStep) {
  RecordingProgressSink sink;
  Progress p(&sink, {}, kEveryChange);
  p.Stage("Files", 0);
  std::vector<std::thread> workers;
  // Four threads each advance 2000 times; all 8000 steps must be counted, and the last report must
  // show them.
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&p] {
      for (int i = 0; i < 2000; ++i) p.Advance();
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(p.Done(), 8000);
  EXPECT_EQ(sink.Reports().back().done, 8000);
}
