#pragma once
// The context-help topics of the record report: every report line may carry a topic number, and each
// topic has one help page. This table is the only list of them.
#include <string>
#include <vector>

namespace flockview::reportview {

struct HelpTopic {
  int number;        ///< 1..37
  const char* page;  ///< page file name in the context help folder ("Days.htm")
};

/// Every topic with its page, by number.
const std::vector<HelpTopic>& HelpTopics();
/// The page of a topic; null for 0 and unknown numbers.
const char* HelpPage(int topic);
/// Folder of the context help pages below the program folder.
extern const char* const kContextHelpFolder;  // "help/Flockview/ContextHelp"
/// The path handed to the help pane: program folder + "/help/Flockview/ContextHelp/" + page; empty
/// for topic 0 (and unknown topics).
std::string HelpPath(const std::string& programFolder, int topic);

}  // namespace flockview::reportview
