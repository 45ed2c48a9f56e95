#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace korvan::ui {

// The edit fields hold QStrings while the line table holds Windows-1252
// bytes: the line table's converter (lines/Windows1252.h) in Qt's terms.
QString fromWindows1252(std::string_view bytes);
std::string toWindows1252(const QString& text);
// The first character of `text` that Windows-1252 cannot hold, if any.
std::optional<char32_t> firstOutsideWindows1252(const QString& text);

} // namespace korvan::ui
