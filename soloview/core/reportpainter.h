#pragma once
// Draws the report page: the two header lines and every visible graph and keyboard map placed by
// the layout, on screen (all elements) or on paper (the elements of one printer page).
#include <string>
#include <vector>

#include "common/canvas.h"
#include "soloview/core/graph.h"
#include "soloview/core/graphpainter.h"
#include "soloview/core/keyboardmap.h"
#include "soloview/core/pagelayout.h"

namespace soloview {

/// Texts of the user data file header shown in the report header.
struct ReportHeader {
  std::string profileName, windowsUser, employeeId, department, location, organization;
};

inline const char* kHiddenAllMessage = "You have hidden all graphs -- please unhide graphs to view data.";
inline const char* kNoFileMessage =
    "No file loaded. Click 'File' menu, then select 'Open' to view data.";

/// Header line 1: "Soloview Report for <profile>" ("Report name:" + window title when the profile
/// name is empty); on paper followed by "       Page n of m".
std::string ReportTitleLine(const ReportHeader& h, const std::string& windowTitle, bool printing,
                            int page, int pageCount);
/// Header line 2: "<organization>:  " then the present items of user name, ID, department and site
/// joined by "  -  ".
std::string ReportSecondLine(const ReportHeader& h);

/// Everything one paint of the report needs.
struct ReportScene {
  const std::vector<CGraph>* graphs = nullptr;  ///< rects set by ApplyLayout
  const std::vector<CKbd>* maps = nullptr;
  const KeyboardData* keyboard = nullptr;
  bool keyboardRead = false;
  bool dataLoaded = false;
  ReportHeader header;
  std::string windowTitle;
  GraphContext context;  ///< window, flags and options
  /// Screen only: the band of the page (0.1 mm from its top) being painted; elements wholly
  /// outside it are skipped. Empty (visibleBottom <= visibleTop) paints everything.
  int visibleTop = 0, visibleBottom = 0;
};

/// The layout input for the scene's visible graphs and maps.
LayoutInput MakeLayoutInput(const ReportScene& scene, GraphSize size);
/// Copies the layout's rectangles into the visible graphs and maps, in order.
void ApplyLayout(std::vector<CGraph>& graphs, std::vector<CKbd>& maps, const LayoutResult& layout,
                 bool keyboardRead);

/// Draws the report. page 0 draws every element (screen); page p ≥ 1 draws that printer page.
void DrawReport(common::Canvas& canvas, const ReportScene& scene, const LayoutResult& layout,
                int page);

}  // namespace soloview
