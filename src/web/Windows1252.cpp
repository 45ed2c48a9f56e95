/*
 * Converts texts between Windows-1252 bytes and UTF-8, in both directions by way of the code
 * point. Outside 0x80 to 0x9F byte and code point are equal; inside it the High table decides,
 * read by index one way and searched the other.
 */
#include "web/Windows1252.h"

#include <array>
#include <cstdint>

namespace korvan::web {

namespace {

// What 0x80 to 0x9F stand for; 0 where the code page has no character (the
// byte then stands for the control character of the same number).
constexpr std::array<char16_t, 32> High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<unsigned char> byteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < High.size(); ++i) {
        // 0x20AC matches entry 0 and gives 0x80. 0x81 matches the empty entry 1 and gives 0x81,
        // but 0x80 finds its entry taken and has no byte.
        if (High[i] != 0 ? High[i] == c : c == 0x80 + i)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

std::string utf8FromWindows1252(const std::string& bytes)
{
    std::string out;
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        char32_t c = byte;
        if (byte >= 0x80 && byte < 0xA0 && High[byte - 0x80] != 0)
            c = High[byte - 0x80];
        appendUtf8(out, c);
    }
    return out;
}

std::string windows1252FromUtf8(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        // The bounds check stops at the end of a text cut off inside a character.
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        const auto byte = byteOf(c);
        // Each decoded character becomes exactly one byte, '?' where the code page has none.
        out += static_cast<char>(byte ? *byte : '?');
    }
    return out;
}

} // namespace korvan::web
