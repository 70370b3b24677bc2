#pragma once
// The numbers of one daily record that the graphs read, already converted with the signedness of
// their record fields, plus the four derived ratios. Filled from a daily record by FromRecord.
#include <cstdint>

namespace common {
struct DailyRecord;
}

namespace soloview {

struct DayFields {
  int64_t date = 0;  ///< local midnight of the record's day
  int64_t workSecs = 0, kbdWorkSecs = 0, ptrWorkSecs = 0;
  uint32_t builtinKbdSecs = 0, builtinPtrSecs = 0;
  int64_t startOfDay = 0, endOfDay = 0;
  int64_t kbdStrain = 0, ptrStrain = 0;
  int64_t breaksSkipped = 0, breaksCompleted = 0;
  int64_t microSkipped = 0, microTaken = 0;
  int64_t preemptive = 0, nat16min = 0, nat4min = 0, nat60sec = 0, nat15sec = 0;
  int64_t breakTime = 0, postponementTime = 0, stretchesViewed = 0;
  int64_t keyClicks = 0, keypressIntensity = 0, mouseDistance = 0;
  int64_t rightClicks = 0, middleClicks = 0, leftClicks = 0, ptrClicks = 0;
  int64_t zodoDerevs = 0, manDragDrops = 0, hotkeyDragDrops = 0, switches = 0;
  int64_t wrExceeded = 0, kbdErrors = 0, wordCount = 0;
  double risk = 0, overallComp = 0, basicComp = 0, microComp = 0;  ///< fractions

  /// The fields and ratios of a daily record.
  static DayFields FromRecord(const common::DailyRecord& record);
};

}  // namespace soloview
