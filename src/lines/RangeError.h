#pragma once

#include <stdexcept>

namespace korvan {

// Raised on every index outside the bounds of the line table, a line's
// columns or the telegram buffer. The message is the system's own range
// check text (UTF-8 here; the window shows it in the default error box).
class RangeError : public std::out_of_range {
public:
    RangeError() : std::out_of_range(Message) {}
    static constexpr const char* Message = "Fehler bei Bereichsprüfung";
};

} // namespace korvan
