/*
 * Builds, once, the table of record fields keyed by two-letter code: each row gives the field's
 * kind, where its value is stored, and how it is listed, written to file, exported to CSV, formed
 * from period sums and whether reports sum it. BuildFields lays the rows out in file order,
 * placing one flag row per body area between the survey answers and the usage rows. Tables builds
 * those rows and then indexes them by code and keeps three views sorted by CSV column, list column
 * and period order. The public functions return references into the single static Tables that T()
 * builds, so the pointers they hand out stay valid for the program's life.
 */
#include "flockview/reports/core/recordfields.h"

#include <algorithm>
#include <cstring>

#include "common/vocabulary.h"
#include "flockview/reports/core/hsrrecord.h"

namespace flockview {

namespace {

// The parameter is a three-char array, the two letters plus the terminating null, so only
// two-letter literals compile; the code is formed at compile time from those two letters.
constexpr int C(const char (&s)[3]) { return FieldCode(std::string_view(s, 2)); }

using R = CHSRRecord;
using S = PeriodSums;
using Q = CSurveyAnswers;
using U = CUsageSummary;
// Short aliases keep each row on a few lines.
constexpr FieldKind Text = FieldKind::Text, Int = FieldKind::Int, Byte = FieldKind::Byte,
                    Flag = FieldKind::Flag, Real = FieldKind::Real, Time = FieldKind::Time;

// The export writes the body areas in the order of their titles here, from this column on (right
// after "HSRQuest4").
constexpr int kBodyAreaCsvColumn = 97;
// This list is in export order, which differs from the body-area table order; BuildFields looks
// each area's title up here to find its column. Its 29 titles fill columns 97 to 125, so
// "Comments" at 126 follows the last one.
const char* const kBodyAreaCsvOrder[] = {
    "Back of Hand Left", "Back of Hand Right", "Elbow Left", "Elbow Right", "Eye Left", "Eye Right",
    "Fingers Left", "Fingers Right", "Forearm Left", "Forearm Right", "Head", "Inner Elbow Left",
    "Inner Elbow Right", "Lower Back Center", "Lower Back Left", "Lower Back Right",
    "Neck/Shoulder Area Left", "Neck/Shoulder Area Right", "Neck", "Shoulder Joint Left",
    "Shoulder Joint Right", "Thumb Left", "Thumb Right", "Upper Arm Back Left", "Upper Arm Back Right",
    "Upper Chest Left", "Upper Chest Right", "Wrist Left", "Wrist Right"};

// The rows in file order. A row names only what differs from "not listed, not exported, not formed
// by a period record, not summed"; the export title is the export name unless given. (The members a
// row leaves out keep their defaults, which is the point of naming them.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<HsrFieldInfo> BuildFields() {
  // Identity and record-text fields and the survey answers come first. Rows with a listColumn,
  // such as RN at 0, MS at 1 and DT at 2, form the list view; rows without csvColumn, such as DV
  // and PH, are kept but not exported.
  std::vector<HsrFieldInfo> f = {
      {.code = C("MC"), .kind = Text, .slot = RecordText{R::kManagerComments},
       .exportName = "Manager Comments", .csvColumn = 16},
      {.code = C("MS"), .kind = Byte, .slot = &R::reportStatus, .exportName = "Report Status",
       .listColumn = 1, .listTitle = "Status", .listWidth = 100, .list = ListForm::StatusName,
       .csvColumn = 15},
      {.code = C("RN"), .kind = Int, .slot = &R::recordNumber, .exportName = "Record#",
       .listColumn = 0, .listTitle = "Record#", .listWidth = 60, .list = ListForm::RecordNumber,
       .csvColumn = 0, .csvTitle = "Record ID"},
      {.code = C("MX"), .kind = Int, .slot = &R::surveyIncluded, .exportName = "Survey Included",
       .csvColumn = 17},
      {.code = C("DV"), .kind = Text, .slot = RecordText{R::kDateText}, .file = FileForm::DateText},
      {.code = C("DT"), .kind = Time, .slot = &R::endOfPeriod, .exportName = "EndOfPeriod",
       .listColumn = 2, .listTitle = "Date/Time", .listWidth = 100, .list = ListForm::DateTime,
       .csvColumn = 2},
      {.code = C("RU"), .kind = Text, .slot = RecordText{R::kNetworkLogin}, .exportName = "Network Login",
       .csvColumn = 7},
      {.code = C("EA"), .kind = Text, .slot = RecordText{R::kEmailAddress}, .exportName = "Email Address",
       .csvColumn = 8},
      {.code = C("RI"), .kind = Text, .slot = RecordText{R::kProductUserId}, .exportName = "Tenvora ID",
       .csvColumn = 9},
      {.code = C("RV"), .kind = Text, .slot = RecordText{R::kVersion}, .exportName = "Version",
       .csvColumn = 10},
      {.code = C("WI"), .kind = Text, .slot = RecordText{R::kWellnessId}, .exportName = "Vitaline ID",
       .csvColumn = 11},
      {.code = C("NM"), .kind = Text, .slot = RecordText{R::kName}, .exportName = "Name", .csvColumn = 1},
      {.code = C("ID"), .kind = Text, .slot = RecordText{R::kEmployeeId}, .exportName = "Employee ID",
       .csvColumn = 6},
      {.code = C("DE"), .kind = Text, .slot = RecordText{R::kDepartment}, .exportName = "Department",
       .csvColumn = 3},
      {.code = C("PH"), .kind = Text, .slot = RecordText{R::kPhone}},
      {.code = C("LO"), .kind = Text, .slot = RecordText{R::kLocation}, .exportName = "Location",
       .csvColumn = 4},
      {.code = C("OR"), .kind = Text, .slot = RecordText{R::kOrganization}, .exportName = "Organization",
       .csvColumn = 5},
      {.code = C("RE"), .kind = Byte, .slot = &Q::reason, .exportName = "Reason", .csvColumn = 91},
      {.code = C("CP"), .kind = Byte, .slot = &Q::currentDiscomfort,
       .exportName = "Current Discomfort", .csvColumn = 88},
      {.code = C("NP"), .kind = Byte, .slot = &Q::normalDiscomfort,
       .exportName = "Normal Discomfort Level", .csvColumn = 89},
      {.code = C("PF"), .kind = Byte, .slot = &Q::discomfortFrequency,
       .exportName = "Discomfort Frequency", .csvColumn = 90},
      {.code = C("MV"), .kind = Byte, .slot = &Q::treatmentStatus,
       .exportName = "Treatment Status", .csvColumn = 92},
      {.code = C("AI"), .kind = Flag, .slot = &Q::antiInflammatories, .exportName = "HSRQuest1",
       .csvColumn = 93},
      {.code = C("PK"), .kind = Flag, .slot = &Q::painKillers, .exportName = "HSRQuest2",
       .csvColumn = 94},
      {.code = C("WB"), .kind = Flag, .slot = &Q::wristBraces, .exportName = "HSRQuest3",
       .csvColumn = 95},
      {.code = C("CQ"), .kind = Flag, .slot = &Q::contactRequested, .exportName = "HSRQuest4",
       .csvColumn = 96},
  };
  // The body-area flags, in body-area table order; their export titles are the vocabulary's.
  for (int i = 0; i < kBodyAreaCount; ++i) {
    // The title comes from common::kBodyAreas and the code from kBodyAreaCodes at the same index
    // i, so the two tables must keep the same order or codes and titles will pair wrongly.
    const char* title = common::kBodyAreas[static_cast<size_t>(i)].exportName;
    // Titles are compared by text with strcmp, not by pointer, because the two arrays are separate
    // string literals.
    const auto at = std::find_if(std::begin(kBodyAreaCsvOrder), std::end(kBodyAreaCsvOrder),
                                 [title](const char* t) { return std::strcmp(t, title) == 0; });
    // For a body area the slot is its index i in the body-area table, not a member pointer.
    HsrFieldInfo area{.code = kBodyAreaCodes[static_cast<size_t>(i)], .kind = Flag, .slot = i};
    // An area whose title is not in kBodyAreaCsvOrder keeps the default csvColumn and no csvTitle,
    // so it is read but not exported.
    if (at != std::end(kBodyAreaCsvOrder)) {
      // For example, "Elbow Left" is third in kBodyAreaCsvOrder, so it goes to column 97 + 2 = 99.
      area.csvColumn = kBodyAreaCsvColumn + static_cast<int>(at - std::begin(kBodyAreaCsvOrder));
      // The title found is the one used as the CSV header, so exported body areas carry the
      // vocabulary's wording.
      area.csvTitle = title;
    }
    f.push_back(area);
  }
  // The usage rows follow the body areas. Each one that has a period entry names its form, the
  // PeriodSums member it is formed from and its place in period order; rows without one, such as
  // DA, DS, IM, IK and CB, are read as stored and are left out of PeriodFields. Among the usage
  // rows, ZZ alone leaves reportSum unset.
  const std::vector<HsrFieldInfo> rest = {
      {.code = C("OS"), .kind = Text, .slot = RecordText{R::kOtherSymptoms}, .exportName = "Other Symptoms",
       .csvColumn = 127},
      {.code = C("CO"), .kind = Text, .slot = RecordText{R::kComments}, .exportName = "Comments",
       .csvColumn = 126},
      {.code = C("DA"), .kind = Int, .slot = &U::daysInAverage, .exportName = "Days In Average",
       .csvColumn = 12, .reportSum = true},
      {.code = C("DS"), .kind = Int, .slot = &U::daysInPeriod, .exportName = "Days In Period",
       .csvColumn = 13, .reportSum = true},
      {.code = C("IM"), .kind = Int, .slot = &U::mouseCalibration, .exportName = "Mouse Calib",
       .csvColumn = 37, .reportSum = true},
      {.code = C("IK"), .kind = Int, .slot = &U::keyboardCalibration, .exportName = "Kbd Calib",
       .csvColumn = 36, .reportSum = true},
      {.code = C("OK"), .kind = Real, .slot = &U::desktopRisk, .exportName = "Desktop Risk",
       .csvColumn = 14, .csv = CsvFormat::RiskPercent, .period = {PeriodForm::Mean4, &S::risk, 1},
       .reportSum = true},
      {.code = C("TM"), .kind = Real, .slot = &U::mouseStrain, .exportName = "Mouse Strain",
       .file = FileForm::Hundredths, .csvColumn = 40,
       .period = {PeriodForm::SignedMean, &S::ptrStrain, 2}, .reportSum = true},
      {.code = C("TK"), .kind = Real, .slot = &U::keyboardStrain, .exportName = "Kbd Strain",
       .file = FileForm::Tenths, .csvColumn = 39,
       .period = {PeriodForm::SignedMean, &S::kbdStrain, 3}, .reportSum = true},
      {.code = C("HM"), .kind = Real, .slot = &U::mouseHours, .exportName = "Mouse Time (h)",
       .csvColumn = 33, .period = {PeriodForm::Hours4, &S::ptrWorkSecs, 4}, .reportSum = true},
      {.code = C("HK"), .kind = Real, .slot = &U::keyboardHours, .exportName = "Kbd Time (h)",
       .csvColumn = 32, .period = {PeriodForm::Hours4, &S::kbdWorkSecs, 5}, .reportSum = true},
      {.code = C("RW"), .kind = Int, .slot = &U::wordRate, .exportName = "Word Rate",
       .csvColumn = 41, .period = {PeriodForm::SignedMean, &S::wordCount, 8}, .reportSum = true},
      {.code = C("TH"), .kind = Real, .slot = &U::activeHours, .exportName = "Active Time (h)",
       .csvColumn = 35, .period = {PeriodForm::Hours4, &S::workSecs, 6}, .reportSum = true},
      {.code = C("RT"), .kind = Real, .slot = &U::restHours, .exportName = "Rest (h)",
       .csvColumn = 34, .period = {PeriodForm::Hours2, &S::restSecs, 7}, .reportSum = true},
      {.code = C("BK"), .kind = Real, .slot = &U::timedBreaksTaken,
       .exportName = "BT Breaks Taken", .csvColumn = 19,
       .period = {PeriodForm::Mean2, &S::breaksCompleted, 10}, .reportSum = true},
      {.code = C("BT"), .kind = Int, .slot = &U::timeInTimedBreaks,
       .exportName = "Time In BT Breaks (s)", .csvColumn = 18,
       .period = {PeriodForm::SignedMean, &S::breakTime, 12}, .reportSum = true},
      {.code = C("BS"), .kind = Real, .slot = &U::timedBreaksSkipped,
       .exportName = "BT Breaks Skipped", .csvColumn = 20,
       .period = {PeriodForm::Mean2, &S::breaksSkipped, 11}, .reportSum = true},
      {.code = C("PT"), .kind = Int, .slot = &U::postponeTime, .exportName = "Postpone Time (s)",
       .csvColumn = 38, .period = {PeriodForm::SignedMean, &S::postponementTime, 13},
       .reportSum = true},
      {.code = C("KI"), .kind = Int, .slot = &U::keypressIntensity,
       .exportName = "Keypress Intensity", .csvColumn = 42,
       .period = {PeriodForm::Mean, &S::keypressIntensity, 9}, .reportSum = true},
      {.code = C("SV"), .kind = Real, .slot = &U::stretchesViewed,
       .exportName = "Stretches Viewed", .csvColumn = 43,
       .period = {PeriodForm::SignedMean2, &S::stretchesViewed, 14}, .reportSum = true},
      {.code = C("CC"), .kind = Int, .slot = &U::allClicks, .exportName = "All Clicks",
       .csvColumn = 49, .period = {PeriodForm::Mean, &S::ptrClicks, 18}, .reportSum = true},
      {.code = C("KC"), .kind = Int, .slot = &U::keypresses, .exportName = "Keypresses",
       .csvColumn = 44, .period = {PeriodForm::Mean, &S::keyClicks, 17}, .reportSum = true},
      {.code = C("TC"), .kind = Int, .slot = &U::typingErrors, .exportName = "Typing Errors",
       .csvColumn = 45, .period = {PeriodForm::Mean, &S::kbdErrors, 19}, .reportSum = true},
      {.code = C("SC"), .kind = Int, .slot = &U::switches, .exportName = "Mouse/Kbd Switches",
       .csvColumn = 46, .period = {PeriodForm::Mean, &S::ptrKbdSwitches, 20}, .reportSum = true},
      {.code = C("MT"), .kind = Real, .slot = &U::microBreaksTaken,
       .exportName = "MicroBreaks Taken", .csvColumn = 29,
       .period = {PeriodForm::SignedMean2, &S::microBreaksTaken, 15}, .reportSum = true},
      {.code = C("MN"), .kind = Real, .slot = &U::microBreaksSkipped,
       .exportName = "MicroBreaks Skipped", .csvColumn = 30,
       .period = {PeriodForm::SignedMean2, &S::microBreaksSkipped, 16}, .reportSum = true},
      {.code = C("MM"), .kind = Int, .slot = &U::pointerTravel, .exportName = "Ptr Move (m)",
       .file = FileForm::Pixels, .csvColumn = 47,
       .period = {PeriodForm::Mean, &S::mouseDistance, 21}, .reportSum = true},
      {.code = C("DC"), .kind = Int, .slot = &U::doubleClicks, .exportName = "DblClicks",
       .csvColumn = 48, .period = {PeriodForm::Mean, &S::dblClicks, 22}, .reportSum = true},
      {.code = C("LC"), .kind = Int, .slot = &U::leftClicks, .exportName = "Left Clicks",
       .csvColumn = 50, .period = {PeriodForm::Mean, &S::leftClicks, 23}, .reportSum = true},
      {.code = C("IC"), .kind = Int, .slot = &U::middleClicks, .exportName = "Middle Clicks",
       .csvColumn = 51, .period = {PeriodForm::Mean, &S::middleClicks, 24}, .reportSum = true},
      {.code = C("RC"), .kind = Int, .slot = &U::rightClicks, .exportName = "Right Clicks",
       .csvColumn = 52, .period = {PeriodForm::Mean, &S::rightClicks, 25}, .reportSum = true},
      {.code = C("MW"), .kind = Int, .slot = &U::mouseScrolls, .exportName = "Mouse Scrolls",
       .csvColumn = 68, .period = {PeriodForm::Mean, &S::scrolls, 26}, .reportSum = true},
      {.code = C("AC"), .kind = Int, .slot = &U::automaticClicks, .exportName = "ZodoDerevs",
       .csvColumn = 53, .period = {PeriodForm::Mean, &S::autoClicks, 27}, .reportSum = true},
      {.code = C("BE"), .kind = Int, .slot = &U::timedBreaksEnabled, .exportName = "BTEnabled",
       .csvColumn = 54, .period = {PeriodForm::DayPercent, &S::brkTimerOn, 28}, .reportSum = true},
      {.code = C("BI"), .kind = Int, .slot = &U::avgTimeBetweenBreaks,
       .exportName = "AvgTimeBetweenBreaks", .file = FileForm::BreakInterval, .csvColumn = 55,
       .period = {PeriodForm::Mean, &S::avgTimeBetweenBreaks, 34}, .reportSum = true},
      {.code = C("BD"), .kind = Int, .slot = &U::avgBreakLength, .exportName = "AvgBreakLen",
       .csvColumn = 56, .period = {PeriodForm::Mean, &S::avgBrkLen, 35}, .reportSum = true},
      {.code = C("WP"), .kind = Int, .slot = &U::willpowerSetting,
       .exportName = "WillpowerSetting", .csvColumn = 57,
       .period = {PeriodForm::Mean, &S::willpower, 36}, .reportSum = true},
      {.code = C("FE"), .kind = Int, .slot = &U::remindersEnabled, .exportName = "NDGEnabled",
       .csvColumn = 58, .period = {PeriodForm::DayPercent, &S::ndgOn, 29}, .reportSum = true},
      {.code = C("FF"), .kind = Int, .slot = &U::reminderFrequency, .exportName = "NDGFrequency",
       .csvColumn = 59, .period = {PeriodForm::Mean, &S::ndgInterval, 37}, .reportSum = true},
      {.code = C("ME"), .kind = Int, .slot = &U::microBreaksEnabled,
       .exportName = "MicroBreaksEnabled", .csvColumn = 60,
       .period = {PeriodForm::DayPercent, &S::microBrksOn, 30}, .reportSum = true},
      {.code = C("MD"), .kind = Int, .slot = &U::microBreakLength,
       .exportName = "MicroBreaksLength", .csvColumn = 61,
       .period = {PeriodForm::Mean, &S::microBrksLen, 38}, .reportSum = true},
      {.code = C("AE"), .kind = Int, .slot = &U::autoClickEnabled, .exportName = "ACEnabled",
       .csvColumn = 62, .period = {PeriodForm::DayPercent, &S::autoClickOn, 31}, .reportSum = true},
      {.code = C("KE"), .kind = Int, .slot = &U::keyRemapEnabled, .exportName = "RemapEnabled",
       .csvColumn = 63, .period = {PeriodForm::DayPercent, &S::kbdRemapOn, 32}, .reportSum = true},
      {.code = C("SE"), .kind = Int, .slot = &U::stretchesEnabled,
       .exportName = "StretchesEnabled", .csvColumn = 64,
       .period = {PeriodForm::DayPercent, &S::stretchOn, 33}, .reportSum = true},
      {.code = C("WD"), .kind = Real, .slot = &U::workRestrictionLength,
       .exportName = "WorkRestrictionLength", .file = FileForm::ZeroWritten, .csvColumn = 65,
       .period = {PeriodForm::Tenths2, &S::workRestrictLen, 39}, .reportSum = true},
      {.code = C("DD"), .kind = Int, .slot = &U::manualDragDrops, .exportName = "ManualDragDrops",
       .csvColumn = 66, .period = {PeriodForm::Mean, &S::manDragDrops, 40}, .reportSum = true},
      {.code = C("KD"), .kind = Int, .slot = &U::keyboardDragDrops, .exportName = "KCDragDrops",
       .csvColumn = 67, .period = {PeriodForm::Mean, &S::hotkeyDragDrops, 41}, .reportSum = true},
      {.code = C("NA"), .kind = Int, .slot = &U::naturalBreaks15s, .exportName = "NatBreaks 15s",
       .file = FileForm::Cumulative, .csvColumn = 22,
       .period = {PeriodForm::Mean, &S::natBreaks15s, 42}, .reportSum = true},
      {.code = C("NB"), .kind = Int, .slot = &U::naturalBreaks60s, .exportName = "NatBreaks 60s",
       .file = FileForm::Cumulative, .csvColumn = 23,
       .period = {PeriodForm::Mean, &S::natBreaks60s, 43}, .reportSum = true},
      {.code = C("NC"), .kind = Real, .slot = &U::naturalBreaks4m, .exportName = "NatBreaks 4m",
       .file = FileForm::Cumulative, .csvColumn = 24,
       .period = {PeriodForm::SignedMean2, &S::natBreaks4m, 44}, .reportSum = true},
      {.code = C("ND"), .kind = Real, .slot = &U::naturalBreaks16m, .exportName = "NatBreaks 16m",
       .file = FileForm::Cumulative, .csvColumn = 25,
       .period = {PeriodForm::Mean2, &S::natBreaks16m, 45}, .reportSum = true},
      {.code = C("PB"), .kind = Real, .slot = &U::preemptiveBreaks,
       .exportName = "Premptive Breaks", .csvColumn = 21,
       .period = {PeriodForm::SignedMean2, &S::preemptiveBreaks, 46}, .reportSum = true},
      {.code = C("WE"), .kind = Real, .slot = &U::workRestrictionExceeded,
       .exportName = "WorkRestrictionExceededFactor", .csvColumn = 69,
       .period = {PeriodForm::Mean, &S::wrExceeded, 47}, .reportSum = true},
      {.code = C("CB"), .kind = Real, .slot = &U::basicBreakCompliance,
       .exportName = "Basic Break Comp", .file = FileForm::Supplied, .csvColumn = 26,
       .reportSum = true},
      {.code = C("CD"), .kind = Real, .slot = &U::overallBreakCompliance,
       .exportName = "Overall Break Comp", .file = FileForm::Supplied, .csvColumn = 27,
       .period = {PeriodForm::Mean4, &S::overallCompliance, 48}, .reportSum = true},
      {.code = C("CE"), .kind = Real, .slot = &U::overallBreakComplianceNoBT,
       .exportName = "Overall Break Comp NoBT", .csvColumn = 28,
       .period = {PeriodForm::Mean4, &S::overallComplianceMin, 49}, .reportSum = true},
      {.code = C("CI"), .kind = Real, .slot = &U::microBreakCompliance,
       .exportName = "MicroBreak Comp", .file = FileForm::Supplied, .csvColumn = 31,
       .period = {PeriodForm::Mean4, &S::microCompliance, 50}, .reportSum = true},
      {.code = C("KH"), .kind = Int, .slot = &U::hotKeysUsed, .exportName = "NumHotkeysUsed",
       .csvColumn = 70, .period = {PeriodForm::Mean, &S::hotkeysUsed, 51}, .reportSum = true},
      {.code = C("SD"), .kind = Int, .slot = &U::startOfDay, .exportName = "StartOfDayMins",
       .csvColumn = 128, .period = {PeriodForm::MinuteMean, &S::startMinutes, 69},
       .reportSum = true},
      {.code = C("ED"), .kind = Int, .slot = &U::endOfDay, .exportName = "EndOfDayMins",
       .csvColumn = 129, .period = {PeriodForm::MinuteMean, &S::endMinutes, 70}, .reportSum = true},
      {.code = C("TG"), .kind = Int, .slot = &U::delayedBreaks, .exportName = "DelayedBreaks(s)",
       .csvColumn = 71, .period = {PeriodForm::Mean, &S::secsDelayBreak, 55}, .reportSum = true},
      {.code = C("TA"), .kind = Int, .slot = &U::minutesActive, .exportName = "MinsOfActivity",
       .csvColumn = 72, .period = {PeriodForm::Mean, &S::minsActive, 65}, .reportSum = true},
      {.code = C("TB"), .kind = Int, .slot = &U::minutesActiveBT,
       .exportName = "MinsOfActivityWithBT", .csvColumn = 73,
       .period = {PeriodForm::Mean, &S::minsActiveBT, 66}, .reportSum = true},
      {.code = C("TE"), .kind = Int, .slot = &U::minutesActiveReminders,
       .exportName = "MinsOfActivityWithNDG", .csvColumn = 74,
       .period = {PeriodForm::Mean, &S::minsActiveNDG, 67}, .reportSum = true},
      {.code = C("TF"), .kind = Int, .slot = &U::minutesActiveMB,
       .exportName = "MinsOfActivityWithMB", .csvColumn = 75,
       .period = {PeriodForm::Mean, &S::minsActiveMB, 68}, .reportSum = true},
      {.code = C("YS"), .kind = Int, .slot = &U::builtInWork, .exportName = "BuiltInWork (s)",
       .csvColumn = 76, .period = {PeriodForm::Mean, &S::builtinWorkSecs, 52}, .reportSum = true},
      {.code = C("YL"), .kind = Int, .slot = &U::builtInKbdWork,
       .exportName = "BuiltInKbdWork (s)", .csvColumn = 77,
       .period = {PeriodForm::Mean, &S::builtinKbdSecs, 53}, .reportSum = true},
      {.code = C("YM"), .kind = Int, .slot = &U::builtInPtrWork,
       .exportName = "BuiltInPtrWork (s)", .csvColumn = 78,
       .period = {PeriodForm::Mean, &S::builtinPtrSecs, 54}, .reportSum = true},
      {.code = C("YT"), .kind = Int, .slot = &U::politeTime, .exportName = "TimeInPoliteMode (s)",
       .csvColumn = 79, .period = {PeriodForm::Mean, &S::politeTime, 57}, .reportSum = true},
      {.code = C("KS"), .kind = Int, .slot = &U::keyboardShortcuts, .exportName = "KbdShortcuts",
       .csvColumn = 80, .period = {PeriodForm::Mean, &S::kbdShortcuts, 56}, .reportSum = true},
      {.code = C("YN"), .kind = Int, .slot = &U::numKeyboards, .exportName = "NumKbds",
       .csvColumn = 81, .period = {PeriodForm::LastDay, &S::numKbds, 58}, .reportSum = true},
      {.code = C("YO"), .kind = Int, .slot = &U::numPointers, .exportName = "NumPtrs",
       .csvColumn = 82, .period = {PeriodForm::LastDay, &S::numPtrs, 59}, .reportSum = true},
      {.code = C("YP"), .kind = Int, .slot = &U::numMonitors, .exportName = "NumMonitors",
       .csvColumn = 83, .period = {PeriodForm::LastDay, &S::numMonitors, 60}, .reportSum = true},
      {.code = C("ZZ"), .kind = Int, .slot = &U::chassisType, .exportName = "ChassisType",
       .csvColumn = 84, .period = {PeriodForm::LastDay, &S::chassisType, 61}},
      {.code = C("TI"), .kind = Int, .slot = &U::touchHolds, .exportName = "TouchHold",
       .csvColumn = 85, .period = {PeriodForm::LastDay, &S::touchHold, 62}, .reportSum = true},
      {.code = C("TT"), .kind = Int, .slot = &U::touchCount, .exportName = "TouchCnt",
       .csvColumn = 86, .period = {PeriodForm::LastDay, &S::touchCount, 63}, .reportSum = true},
      {.code = C("TN"), .kind = Int, .slot = &U::touchThird, .csvColumn = 87,
       .csvTitle = "TouchThird", .period = {PeriodForm::LastDay, &S::touchThird, 64},
       .reportSum = true},
  };
  // Appending after the body-area rows keeps the vector in file order: identity, survey, body
  // areas, usage.
  f.insert(f.end(), rest.begin(), rest.end());
  // An exported row without its own CSV title uses its export name, so "Manager Comments" gets
  // that header while RN keeps "Record ID"; TN has no export name and relies on its explicit
  // "TouchThird".
  for (HsrFieldInfo& field : f)
    if (field.csvColumn >= 0 && !field.csvTitle) field.csvTitle = field.exportName;
  // Rows that are not exported keep an empty csvTitle even when they have an export name.
  return f;
}
#pragma GCC diagnostic pop

// Member order matters: fields is declared first, so it is filled before the constructor body
// takes pointers into it, and fields is never resized afterwards, so those pointers stay valid.
struct Tables {
  std::vector<HsrFieldInfo> fields = BuildFields();
  // 676 = 26 × 26, one slot for each two-letter code from "AA" to "ZZ".
  std::array<int16_t, 676> index{};  // code -> position in fields, -1 when none
  std::vector<const HsrFieldInfo*> csv, list, period;
  Tables() {
    // All slots start at -1 so codes with no row are found as absent rather than as row 0.
    index.fill(-1);
    for (size_t i = 0; i < fields.size(); ++i) {
      const HsrFieldInfo& field = fields[i];
      // A code used by two rows would leave only the later row reachable through the index.
      index[static_cast<size_t>(field.code)] = static_cast<int16_t>(i);
      if (field.csvColumn >= 0) csv.push_back(&field);
      if (field.listColumn >= 0) list.push_back(&field);
      // Only rows given a period form are formed from period sums; the rest are read as stored.
      if (field.period.form != PeriodForm::None) period.push_back(&field);
    }
    // Places are unique (the table test checks it), so a plain sort gives the one order.
    auto by = [](auto place) {
      // by turns a function that gives a row's place into a less-than comparator on those places,
      // so one helper serves all three sorts.
      return [place](const HsrFieldInfo* a, const HsrFieldInfo* b) { return place(a) < place(b); };
    };
    std::sort(csv.begin(), csv.end(), by([](const HsrFieldInfo* f) { return f->csvColumn; }));
    std::sort(list.begin(), list.end(), by([](const HsrFieldInfo* f) { return f->listColumn; }));
    // Period order follows the third member of each period entry, so OK (1) comes before TM (2)
    // and TK (3), whatever their order in the file.
    std::sort(period.begin(), period.end(), by([](const HsrFieldInfo* f) { return f->period.order; }));
  }
};

// The function-local static is built on first use, and C++ makes that first construction happen
// once even when threads call this together.
const Tables& T() {
  static const Tables tables;
  return tables;
}

}  // namespace

// The position of each code here is its body-area index, which BodyAreaIndex returns and
// BuildFields uses as the slot; this order must match common::kBodyAreas.
const std::array<int, kBodyAreaCount> kBodyAreaCodes = {
    C("BR"), C("BL"), C("BC"), C("CR"), C("CL"), C("ER"), C("EL"), C("FR"), C("FL"), C("IR"),
    C("IL"), C("GR"), C("GL"), C("LR"), C("LL"), C("NR"), C("NL"), C("PR"), C("PL"), C("SR"),
    C("SL"), C("TR"), C("TL"), C("UR"), C("UL"), C("WR"), C("WL"), C("NE"), C("HE")};

// A linear search over the body-area codes; for example C("BL") gives 1, and any code that is not
// a body area gives -1.
int BodyAreaIndex(int code) {
  for (int i = 0; i < kBodyAreaCount; ++i)
    if (kBodyAreaCodes[static_cast<size_t>(i)] == code) return i;
  return -1;
}

std::string FieldCodeText(int code) {
  if (code < 0 || code >= 676) return "??";
  return {static_cast<char>('A' + code / 26), static_cast<char>('A' + code % 26)};
}

// Rows are returned in file order, the order BuildFields laid them out.
const std::vector<HsrFieldInfo>& HsrFields() { return T().fields; }

const HsrFieldInfo* FindHsrField(int code) {
  // The range check comes before indexing, since a negative code or one of 676 or more would fall
  // outside index.
  if (code < 0 || code >= 676) return nullptr;
  const int i = T().index[static_cast<size_t>(code)];
  // An index entry of -1 means no row has this code, so callers must check for nullptr.
  return i < 0 ? nullptr : &T().fields[static_cast<size_t>(i)];
}

// Exported rows in CSV column order; each pointer points into HsrFields.
const std::vector<const HsrFieldInfo*>& CsvFields() { return T().csv; }
// Listed rows, sorted by listColumn.
const std::vector<const HsrFieldInfo*>& ListFields() { return T().list; }
// Rows formed from period sums, sorted by their period order.
const std::vector<const HsrFieldInfo*>& PeriodFields() { return T().period; }

}  // namespace flockview
