/*
 * Turns line bytes into field text by a table lookup and back by a search of the same table, so
 * the two directions cannot drift apart. The NUL substitution is layered on top, in
 * fromWindows1252 and fieldByte, while windows1252Character and windows1252Byte deal with the bare
 * code page. toWindows1252 and firstOutsideWindows1252 share fieldByte, so the second reports a
 * character exactly when the first would have to replace one.
 */
#include "lines/Windows1252.h"

#include "lines/Unicode.h"

#include <array>

namespace korvan {
namespace {

// Unicode of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighControls{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// The byte that a field's character stores.
std::optional<unsigned char> fieldByte(char32_t character)
{
    if (character == NulStandIn)
        return 0x00;
    return windows1252Byte(character);
}

} // namespace

char32_t windows1252Character(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

std::optional<unsigned char> windows1252Byte(char32_t character)
{
    // U+0080 to U+009F must go through the table: U+0081 is found there, but U+0080 is not,
    // because byte 0x80 belongs to U+20AC.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<unsigned char>(character);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == character)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

std::u16string fromWindows1252(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed, so the byte is made unsigned before it serves as a code.
        const auto code = static_cast<unsigned char>(byte);
        text.push_back(code == 0x00 ? NulStandIn
                                    : static_cast<char16_t>(windows1252Character(code)));
    }
    return text;
}

std::string toWindows1252(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<unsigned char> byte = fieldByte(nextCodePoint(text, i));
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return bytes;
}

std::optional<char32_t> firstOutsideWindows1252(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (!fieldByte(c))
            return c;
    }
    return std::nullopt;
}

} // namespace korvan
