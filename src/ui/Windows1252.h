#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace korvan::ui {

// The edit fields hold QStrings while the line table holds Windows-1252
// bytes. These two functions are the only place where the two meet.
//
// Every byte 0x00..0xFF has a character: 0x80..0x9F follow the code page,
// and its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control of the same number, so that any loaded line survives a round
// trip. A character the code page cannot hold becomes "?" (one per code
// point, so a surrogate pair gives a single "?").
QString fromWindows1252(std::string_view bytes);
std::string toWindows1252(const QString& text);
// The first character of `text` that Windows-1252 cannot hold, if any.
std::optional<char32_t> firstOutsideWindows1252(const QString& text);

} // namespace korvan::ui
