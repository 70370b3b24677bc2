#pragma once
// How a day is written wherever no stored format fixes it: month first, as period file names and
// window titles write it ("11-13-2026"), so a reader never has to guess which number is the month.
namespace common {

/// strftime form ("11-13-2026").
inline constexpr char kShownDateFormat[] = "%m-%d-%Y";
/// The same order for Qt's date boxes.
inline constexpr char kShownDateQtFormat[] = "MM-dd-yyyy";

}  // namespace common
