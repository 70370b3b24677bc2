#pragma once
// Soloview's persistent settings (current user, "Software\Tenvora\Soloview\Soloview"), read through
// the settings store: a missing value reads as its default, every write goes out at once (and is
// refused by the store when the value is locked).
#include <algorithm>
#include <string>

#include "common/settingsstore.h"
#include "soloview/core/drawstyle.h"
#include "soloview/core/pagelayout.h"

namespace soloview {

extern const char* const kSettingsKey;  ///< "Software\\Tenvora\\Soloview\\Soloview"

/// The report lengths the View menu offers, in days.
constexpr int kReportLengths[] = {7, 14, 31, 61, 92, 183, 365};
/// The longest window a stored ReportLength gives: as many days as a data file holds records.
constexpr int kMaxReportLength = 1105;

class SoloviewSettings {
 public:
  explicit SoloviewSettings(common::SettingsStore& store) : store_(store) {}
  common::SettingsStore& Store() { return store_; }

  int Number(const std::string& name, int def);
  void SetNumber(const std::string& name, int value);

  /// Days per graph; a stored value above kMaxReportLength reads as kMaxReportLength (below 1: none).
  int ReportLength() { return std::min(Number("ReportLength", 31), kMaxReportLength); }
  void SetReportLength(int days) { SetNumber("ReportLength", days); }
  /// Any stored value but 0 or 2 reads as medium.
  GraphSize Size() { return GraphSizeFromSetting(Number("GraphSize", 1)); }
  void SetSize(GraphSize size) { SetNumber("GraphSize", static_cast<int>(size)); }
  bool ShowRaw() { return Number("ShowRawData", 1) != 0; }
  bool ShowSmooth() { return Number("ShowSmoothData", 1) != 0; }
  void SetDisplay(bool raw, bool smooth);
  bool ShowReportDates() { return Number("ShowHSRs", 1) != 0; }
  void SetShowReportDates(bool on) { SetNumber("ShowHSRs", on ? 1 : 0); }
  int RegionOpacity() { return Number("RiskRegionOpacity", 20); }
  void SetRegionOpacity(int opacity) { SetNumber("RiskRegionOpacity", opacity); }
  bool ShowRisk() { return Number("ShowRisk", 1) != 0; }

  /// "Graph" + code, default visible; "Graph" + code + "_Locked", default unlocked.
  bool GraphVisible(const std::string& code) { return Number("Graph" + code, 1) != 0; }
  bool GraphLocked(const std::string& code) { return Number("Graph" + code + "_Locked", 0) != 0; }
  void SetGraphVisible(const std::string& code, bool on) { SetNumber("Graph" + code, on ? 1 : 0); }
  /// "KBDFreq" / "KBDForce", default visible.
  bool MapVisible(const std::string& code) { return Number(code, 1) != 0; }
  void SetMapVisible(const std::string& code, bool on) { SetNumber(code, on ? 1 : 0); }

  /// The display options of one paint, read afresh.
  RenderOptions ReadRenderOptions(bool printing, int smoothing);

 private:
  common::SettingsStore& store_;
};

}  // namespace soloview
