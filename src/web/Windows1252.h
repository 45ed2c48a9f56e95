#pragma once

#include <optional>
#include <string>

namespace korvan::web {

// The line table holds Windows-1252 bytes, the page UTF-8 text: converted
// once, at the edit fields. Every byte survives the round trip.
std::string utf8FromWindows1252(const std::string& bytes);
// The bytes of `text`; a character that Windows-1252 cannot hold becomes "?"
// (the fields refuse such characters before they get there).
std::string windows1252FromUtf8(const std::string& text);

} // namespace korvan::web
