#pragma once

#include "lines/TextLine.h"

#include <array>

namespace korvan {

inline constexpr int MaxLines = 100;

// The 100 lines, numbered 1 to 100; every access checks its number.
class LineTable {
public:
    const TextLine& line(int number) const;
    TextLine& line(int number);
    void setLine(int number, const TextLine& line) { this->line(number) = line; }
    friend bool operator==(const LineTable&, const LineTable&) = default;

private:
    std::array<TextLine, MaxLines> m_lines;
};

} // namespace korvan
