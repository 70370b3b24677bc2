#pragma once
// Windows font faces named by the programs, mapped to fonts installed on Linux: the metric-compatible
// Liberation fonts for Arial, Times New Roman and Courier New, and DejaVu Sans for the dialog fonts
// (MS Sans Serif and friends). Packages: fonts-liberation, fonts-dejavu-core.
#include <string>

namespace platform {

/// The Linux font family for a Windows face name (compared case-insensitively); other names come
/// back unchanged.
std::string NativeFontFamily(const std::string& windowsFace);

}  // namespace platform
