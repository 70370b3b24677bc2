#pragma once
// The fixed vocabularies of a health status report: the 29 body areas (field codes and marker
// positions on the body figures) and the texts of the coded answers and of the computer's chassis.
#include <array>
#include <cstdint>
#include <string>

namespace common {

struct BodyArea {
  int index;               ///< position of the area's flag among the record's 29 body-area flags
  const char* code;        ///< two-letter field code ("BR")
  int fieldNumber;         ///< the field's number in the report record
  const char* keyName;     ///< "BackLowerR"
  int figure;              ///< 1 = front figure, 0 = back figure
  int x, y;                ///< marker position in the figure's own units
  const char* shortName;   ///< text of Find criterion descriptions ("Rt Lower Back")
  const char* exportName;  ///< column title of the database export ("Lower Back Right")
};

constexpr int kBodyAreaCount = 29;
/// The body areas in index order.
extern const std::array<BodyArea, kBodyAreaCount> kBodyAreas;

/// Reason for the report (field RE); empty for unknown codes.
std::string ReasonText(int code);
/// Current or normal discomfort level (fields CP, NP): "0-None" .. "4-Severe"; empty otherwise.
std::string DiscomfortLevelText(int code);
/// Discomfort frequency (field PF): "Never" .. "Constantly"; empty otherwise.
std::string DiscomfortFrequencyText(int code);
/// Medical care (field MV): the machine-level setting Reports/MedResp<code> read on every call, with
/// the built-in text (empty from code 4 on) as default.
std::string MedicalCareText(int code);
/// The built-in medical care text of a code (empty from code 4 on).
std::string DefaultMedicalCareText(int code);
/// Chassis type of the user's computer (field ZZ); "Unknown" for codes without a text.
std::string ChassisText(uint16_t code);
/// The text in double quotes with every double quote doubled, for CSV.
std::string QuoteForCsv(const std::string& text);
/// A text cell that came from people, made safe for spreadsheets: a text beginning with "=", "+",
/// "-", "@", a tab or a carriage return gets a leading apostrophe so it is never run as a formula.
/// A plain number ("-12", "+3.5", "-1e3") stays as it is.
std::string CsvSafeText(const std::string& text);

}  // namespace common
