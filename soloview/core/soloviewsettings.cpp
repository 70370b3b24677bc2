/*
 * Reads and writes named integers under the one current-user key, and gathers a paint's display
 * options from them.
 */
#include "soloview/core/soloviewsettings.h"

namespace soloview {

const char* const kSettingsKey = "Software\\Tenvora\\Soloview\\Soloview";

int SoloviewSettings::Number(const std::string& name, int def) {
  return store_.ReadNumber(platform::Hive::CurrentUser, kSettingsKey, name, def);
}

void SoloviewSettings::SetNumber(const std::string& name, int value) {
  store_.WriteNumber(platform::Hive::CurrentUser, kSettingsKey, name, value);
}

void SoloviewSettings::SetDisplay(bool raw, bool smooth) {
  SetNumber("ShowRawData", raw ? 1 : 0);
  SetNumber("ShowSmoothData", smooth ? 1 : 0);
}

// Each option is read from the store at the call, so a change made elsewhere shows on the next
// paint.
RenderOptions SoloviewSettings::ReadRenderOptions(bool printing, int smoothing) {
  RenderOptions o;
  o.showRaw = ShowRaw();
  o.showSmooth = ShowSmooth();
  o.showReportDates = ShowReportDates();
  o.regionOpacity = RegionOpacity();
  o.printing = printing;
  o.smoothing = smoothing;
  o.size = Size();
  return o;
}

}  // namespace soloview
