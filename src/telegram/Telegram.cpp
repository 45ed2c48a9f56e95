#include "telegram/Telegram.h"

#include "lines/LineTable.h"
#include "lines/RangeError.h"

#include <algorithm>
#include <cstring>

namespace korvan {

namespace {

constexpr std::size_t PayloadSize = 73;
constexpr std::size_t GroupSize = 7;
constexpr std::size_t GroupCount = 11; // ten of seven bytes, the last of three
constexpr std::size_t PackedStart = 11;

// The fixed bytes after the manufacturer id; the last is the payload size.
constexpr Byte Header[] = {0x01, 0x00, 0x05, 0x00, PayloadSize};

// The value of each character as a hex digit of the scan, or -1 for a
// character that is none: "0".."9", the seven codes 0x3A..0x40 (values 3..9)
// and "A".."F", in either case. One look-up per column keeps the scan of a
// 30-line run close to a bare walk over its columns.
constexpr std::array<signed char, 256> DigitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int code = 0x30; code <= 0x46; ++code)
        values[code] = static_cast<signed char>(code - 0x30 <= 9 ? code - 0x30 : code - 0x37);
    for (int code = 'a'; code <= 'f'; ++code)
        values[code] = values[code - 'a' + 'A'];
    return values;
}();

int digitValueOf(char c)
{
    return DigitValues[static_cast<unsigned char>(c)];
}

// The pairs of one line's columns 1..69 appended to `out`, which holds
// `count` bytes; returns the new count. Raises RangeError instead of writing
// a byte beyond TelegramCapacity.
std::size_t scanLine(const TextLine& line, Byte* out, std::size_t count)
{
    const char* columns = line.text().data();
    std::size_t p = 0; // column p + 1
    while (p < HexFieldWidth) {
        const int first = digitValueOf(columns[p]);
        if (first < 0) {
            ++p;
            continue;
        }
        const int second = digitValueOf(columns[p + 1]);
        if (second < 0) {
            // Neither this column nor the next can start a pair.
            p += 2;
            continue;
        }
        if (count == TelegramCapacity)
            throw RangeError();
        out[count++] = static_cast<Byte>(16 * first + second);
        p += 2;
    }
    return count;
}

} // namespace

TextTelegram BuildTextTelegram(const TextLine& line)
{
    // The payload: lead byte, label fields 1..5 (columns 1..34), two blanks,
    // label fields 6..10 (columns 35..69), one blank.
    std::array<Byte, PayloadSize> payload;
    const char* columns = line.text().data();
    payload[0] = 0x01;
    std::memcpy(&payload[1], columns, 34);
    payload[35] = 0x20;
    payload[36] = 0x20;
    std::memcpy(&payload[37], columns + 34, 35);
    payload[72] = 0x20;

    TextTelegram telegram;
    telegram[0] = 0xF0;
    std::copy(ManufacturerId.begin(), ManufacturerId.end(), telegram.begin() + 1);
    std::copy(std::begin(Header), std::end(Header), telegram.begin() + 4);

    // Both checks over the full 8-bit payload bytes.
    unsigned sum = 0;
    unsigned exclusiveOr = 0;
    for (const Byte b : payload) {
        sum += b;
        exclusiveOr ^= b;
    }
    telegram[9] = static_cast<Byte>(sum & 0x7F);
    telegram[10] = static_cast<Byte>(exclusiveOr & 0x7F);

    // Seven-in-eight: each group's high-bit byte, bit j for the group's
    // byte j, then the group's bytes without their top bit.
    for (std::size_t group = 0; group < GroupCount; ++group) {
        const std::size_t size = group + 1 < GroupCount ? GroupSize : PayloadSize % GroupSize;
        const Byte* in = payload.data() + group * GroupSize;
        Byte* out = telegram.data() + PackedStart + group * (GroupSize + 1);
        unsigned highBits = 0;
        for (std::size_t j = 0; j < size; ++j) {
            highBits |= static_cast<unsigned>(in[j] >> 7) << j;
            out[1 + j] = in[j] & 0x7F;
        }
        out[0] = static_cast<Byte>(highBits);
    }
    telegram[TextTelegramSize - 1] = 0xF7;
    return telegram;
}

bool isHexDigit(char c)
{
    return digitValueOf(c) >= 0;
}

Byte HexPairToByte(char first, char second)
{
    // The formula itself, so that a call outside the contract gives what it
    // always gave.
    const auto value = [](char c) {
        const int code = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return code - 0x30 <= 9 ? code - 0x30 : code - 0x37;
    };
    return static_cast<Byte>(16 * value(first) + value(second));
}

std::vector<Byte> BuildHexTelegram(const LineTable& table, int firstLine)
{
    // Collected on the stack and handed out with one allocation.
    std::array<Byte, TelegramCapacity> buffer;
    int n = firstLine;
    std::size_t count = scanLine(table.line(n), buffer.data(), 0);
    while (n + 1 <= MaxLines && table.line(n + 1).isHex()) {
        ++n;
        count = scanLine(table.line(n), buffer.data(), count);
    }
    return std::vector<Byte>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<HexRunPlace> hexRunPlace(const LineTable& table, int firstLine, std::size_t index)
{
    std::size_t seen = 0;
    std::optional<HexRunPlace> found;
    for (int n = firstLine; n <= MaxLines && !found; ++n) {
        if (n > firstLine && !table.line(n).isHex())
            break;
        forEachHexPair(table.line(n), [&](int column, Byte) {
            if (seen++ == index && !found)
                found = HexRunPlace{n, column};
        });
    }
    return found;
}

} // namespace korvan
