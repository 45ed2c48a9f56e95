#pragma once

// The telegrams as their layout describes them, written apart from the
// builders in telegram/: one plain loop each, no helpers, the head bytes
// spelt out. The telegram tests and the fuzzer check the builders against
// it; the benchmark holds the builders to its speed, the floor.

#include "lines/LineTable.h"
#include "lines/TextLine.h"
#include "telegram/Telegram.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace korvan::test {

// The 96-byte text telegram: the head, the sum and the exclusive or of the
// 73 payload bytes (0x01, columns 1 to 34, two blanks, columns 35 to 69, a
// blank), then the payload in groups of seven, each after a byte that holds
// their top bits (the first byte's in bit 0), the last group of three.
inline TextTelegram referenceTextTelegram(const TextLine& line)
{
    const char* columns = line.text().data();
    TextTelegram t{};
    const Byte head[] = {0xF0, 0x00, 0x7E, 0x4B, 0x01, 0x00, 0x05, 0x00, 0x49};
    for (std::size_t i = 0; i < sizeof head; ++i)
        t[i] = head[i];
    unsigned sum = 0, x = 0, high = 0;
    std::size_t highAt = 11, next = 12;
    int inGroup = 0;
    for (int i = 0; i < 73; ++i) {
        const Byte b = i == 0   ? 0x01
                       : i < 35 ? static_cast<Byte>(columns[i - 1])
                       : i < 37 ? 0x20
                       : i < 72 ? static_cast<Byte>(columns[i - 3])
                                : 0x20;
        sum += b;
        x ^= b;
        high = (high >> 1) | ((b & 0x80u) >> 1);
        t[next++] = b & 0x7F;
        if (++inGroup == 7) {
            t[highAt] = static_cast<Byte>(high);
            highAt = next++;
            high = 0;
            inGroup = 0;
        }
    }
    t[highAt] = static_cast<Byte>(high >> (7 - inGroup));
    t[9] = sum & 0x7F;
    t[10] = x & 0x7F;
    t[95] = 0xF7;
    return t;
}

// The hex run from line `first`: that line and the hex lines after it, up
// to line 100, each scanned over columns 1 to 69 for pairs of the 23 codes
// 0x30 to 0x46 (lower-case letters counted as upper case), a pair giving one
// byte, anything else skipped one column at a time. Empty: the run holds
// more than TelegramCapacity bytes.
inline std::optional<std::vector<Byte>> referenceHexTelegram(const LineTable& table, int first)
{
    Byte buffer[TelegramCapacity];
    std::size_t count = 0;
    for (int n = first; n <= 100 && (n == first || table.line(n).isHex()); ++n) {
        const char* columns = table.line(n).text().data();
        for (int p = 0; p < 68;) {
            int a = static_cast<unsigned char>(columns[p]);
            int b = static_cast<unsigned char>(columns[p + 1]);
            a = a >= 'a' && a <= 'z' ? a - 32 : a;
            b = b >= 'a' && b <= 'z' ? b - 32 : b;
            if (a >= 0x30 && a <= 0x46 && b >= 0x30 && b <= 0x46) {
                if (count == TelegramCapacity)
                    return std::nullopt;
                const int va = a - 0x30 <= 9 ? a - 0x30 : a - 0x37;
                const int vb = b - 0x30 <= 9 ? b - 0x30 : b - 0x37;
                buffer[count++] = static_cast<Byte>(16 * va + vb);
                p += 2;
            } else {
                p += 1;
            }
        }
    }
    return std::vector<Byte>(buffer, buffer + count);
}

} // namespace korvan::test
