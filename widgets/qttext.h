#pragma once
// Text across the line between the core (std::string) and Qt (QString). The core holds UTF-8; a text
// that is not UTF-8 (bytes of an older 8-bit source) is read as Windows-1252, so both show as written.
#include <QString>

#include <string>
#include <string_view>

#include "common/textcodec.h"

namespace widgets {

inline QString QtText(std::string_view text) {
  if (common::IsUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const std::string utf8 = common::Cp1252ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string StdText(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace widgets
