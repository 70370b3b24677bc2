/*
 * Copies one daily record into the flat DayFields struct that the graphs read. Each field is
 * assigned one to one from the record. The four ratios (risk and three break compliances) are
 * taken from the record's own methods, so DayFields holds no logic for deriving them.
 */
#include "soloview/core/dayfields.h"

#include "common/dailyrecord.h"

namespace soloview {

// The record's fields are assigned to the DayFields members declared with the same widths and
// signedness, so no value is rescaled here. Several fields are renamed, for example
// NumMicroBreaksSkipped becomes microSkipped and TotMseDistance becomes mouseDistance.
DayFields DayFields::FromRecord(const common::DailyRecord& r) {
  DayFields d;
  d.date = r.Date;
  d.workSecs = r.WorkSecs;
  d.kbdWorkSecs = r.KbdWorkSecs;
  d.ptrWorkSecs = r.PtrWorkSecs;
  d.builtinKbdSecs = r.BuiltinKbdSecs;
  d.builtinPtrSecs = r.BuiltinPtrSecs;
  d.startOfDay = r.StartOfDay;
  d.endOfDay = r.EndOfDay;
  d.kbdStrain = r.KbdStrain;
  d.ptrStrain = r.PtrStrain;
  d.breaksSkipped = r.BreaksSkipped;
  d.breaksCompleted = r.BreaksCompleted;
  d.microSkipped = r.NumMicroBreaksSkipped;
  d.microTaken = r.NumMicroBreaksTaken;
  d.preemptive = r.PreemptiveBreaks;
  d.nat16min = r.NatBreaks16min;
  d.nat4min = r.NatBreaks4min;
  d.nat60sec = r.NatBreaks60sec;
  d.nat15sec = r.NatBreaks15sec;
  d.breakTime = r.BreakTime;
  d.postponementTime = r.PostponementTime;
  d.stretchesViewed = r.StretchesViewed;
  d.keyClicks = r.KeyClicks;
  d.keypressIntensity = r.KeypressIntensity;
  d.mouseDistance = r.TotMseDistance;
  d.rightClicks = r.MseRightClicks;
  d.middleClicks = r.MseMiddleClicks;
  d.leftClicks = r.MseLeftClicks;
  d.ptrClicks = r.PtrClicks;
  d.zodoDerevs = r.NumZodoDerevs;
  d.manDragDrops = r.ManDragDrops;
  d.hotkeyDragDrops = r.HotkeyDragDrops;
  d.switches = r.PtrKbdSwitches;
  d.wrExceeded = r.WRExceeded;
  d.kbdErrors = r.KbdErrors;
  d.wordCount = r.WordCount;
  // These four values are computed by the record at copy time. Later changes to the record's raw
  // counts are not reflected in them.
  d.risk = r.Risk();
  d.overallComp = r.OverallBreakCompliance();
  d.basicComp = r.BasicBreakCompliance();
  d.microComp = r.MicroBreakCompliance();
  return d;
}

}  // namespace soloview
