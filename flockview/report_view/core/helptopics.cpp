/*
 * Maps context-help topic numbers to help page file names and builds a topic page's full path
 * below a program folder; HelpPath asks HelpPage for the page, then joins the folder,
 * kContextHelpFolder and that page.
 */
#include "flockview/report_view/core/helptopics.h"

namespace flockview::reportview {

const char* const kContextHelpFolder = "help/Flockview/ContextHelp";

const std::vector<HelpTopic>& HelpTopics() {
  // Built once on first use and shared by every caller. HelpPage finds topic n at index n - 1, so
  // entries must stay in number order with no gaps, and a new topic goes at the end.
  static const std::vector<HelpTopic> topics = {
      {1, "MissingSurveys.htm"},
      {2, "HR.htm"},
      {3, "Reason.htm"},
      {4, "Discomfort.htm"},
      {5, "MedCare.htm"},
      {6, "HSRQuestions.htm"},
      {7, "ContactReq.htm"},
      {8, "Days.htm"},
      {9, "DayTimes.htm"},
      {10, "UITimes.htm"},
      {11, "BuiltinUITimes.htm"},
      {12, "RiskLevel.htm"},
      {13, "UsageTimes.htm"},
      {14, "BreakComp.htm"},
      {15, "BreakCounts.htm"},
      {16, "BreakTimes.htm"},
      {17, "NatBrkShort.htm"},
      {18, "NatBrkLong.htm"},
      {19, "BTEnabled.htm"},
      {20, "BTDelays.htm"},
      {21, "BreakSched.htm"},
      {22, "StretchWP.htm"},
      {23, "WorkRestrict.htm"},
      {24, "NDGCompliance.htm"},
      {25, "NDGSched.htm"},
      {26, "NDGCounts.htm"},
      {27, "Strain.htm"},
      {28, "KPsClicks.htm"},
      {29, "SwitchesWheels.htm"},
      {30, "ClickDetail.htm"},
      {31, "MouseMovmtDoubleClicks.htm"},
      {32, "DragDrops.htm"},
      {33, "ZodoDerev.htm"},
      {34, "VorEridari.htm"},
      {35, "ErrorRatioTextualType.htm"},
      {36, "SearchDesc.htm"},
      {37, "Equipment.htm"},
  };
  return topics;
}

const char* HelpPage(int topic) {
  const auto& topics = HelpTopics();
  // 0, negatives and numbers past the table's size give null; topic 5 reads index 4.
  if (topic < 1 || topic > static_cast<int>(topics.size())) return nullptr;
  return topics[static_cast<size_t>(topic - 1)].page;
}

std::string HelpPath(const std::string& programFolder, int topic) {
  const char* page = HelpPage(topic);
  if (!page) return {};
  std::string path = programFolder;
  // A slash is added only when missing, so "app" and "app/" give the same path.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kContextHelpFolder + "/" + page;
}

}  // namespace flockview::reportview
