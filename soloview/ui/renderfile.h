#pragma once
// The headless render: writes the printed pages of a user data file into a PDF (A4) or the screen
// page into one PNG, using the display settings of the current user (the request may override the
// report length and graph size for this render only). Needs a GUI application object.
#include <optional>
#include <ostream>
#include <string>

#include "soloview/core/pagelayout.h"

namespace soloview {

struct RenderRequest {
  std::string in;                  ///< the user data file
  std::string out;                 ///< ".pdf": the printed pages; ".png": the screen page
  int days = 0;                    ///< report length in days; 0 keeps the setting
  std::optional<GraphSize> size;   ///< graph size; nullopt keeps the setting
};

/// Renders; prints "Wrote ..." on out, one line on err on failure. The exit code (0 or 1).
int RenderToFile(const RenderRequest& request, std::ostream& out, std::ostream& err);

}  // namespace soloview
