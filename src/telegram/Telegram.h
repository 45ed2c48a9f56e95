#pragma once

#include "lines/TextLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvan {

class LineTable;

using Byte = std::uint8_t;

// The unit maker's MIDI manufacturer identifier in its extended form.
inline constexpr std::array<Byte, 3> ManufacturerId{0x00, 0x7E, 0x4B};

inline constexpr std::size_t TextTelegramSize = 96;
inline constexpr std::size_t TelegramCapacity = 1024;

using TextTelegram = std::array<Byte, TextTelegramSize>;

// The 96-byte SysEx message of a text line: header, two check bytes and the
// 73-byte label payload packed seven-in-eight. Columns 70..72 never reach it.
TextTelegram BuildTextTelegram(const TextLine& line);

// 16 * value(first) + value(second); both must be hex digits as the hex scan
// defines them (codes 0x30..0x46 after upper-casing).
Byte HexPairToByte(char first, char second);
bool isHexDigit(char c);

// The hex scan of one line: calls `take(column, byte)` for each pair, left to
// right, with the column of its first digit. A pair starts in columns 1..68,
// so column 69 counts only as a second digit and columns 70..72 never do;
// whatever is not part of a pair is skipped.
template <typename Take> void forEachHexPair(const TextLine& line, Take&& take)
{
    int p = 1;
    while (p <= HexFieldWidth) {
        const char first = line.at(p);
        const char second = line.at(p + 1);
        if (isHexDigit(first) && isHexDigit(second)) {
            take(p, HexPairToByte(first, second));
            p += 2;
        } else {
            p += 1;
        }
    }
}

// The bytes written as hex pairs in the run of hex lines from `firstLine` on:
// the first line always, then each directly following line tagged "$", up to
// line 100. Raises RangeError when the run holds more than TelegramCapacity
// bytes.
std::vector<Byte> BuildHexTelegram(const LineTable& table, int firstLine);

// Where a byte of that run stands: its line and the column of its pair's
// first digit.
struct HexRunPlace {
    int line = 0;
    int column = 0;
};
// The place of byte `index` (from 0) of the run from `firstLine`, as
// BuildHexTelegram gathers it; nullopt when the run is shorter.
std::optional<HexRunPlace> hexRunPlace(const LineTable& table, int firstLine, std::size_t index);

} // namespace korvan
