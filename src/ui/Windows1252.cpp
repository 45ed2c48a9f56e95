/*
 * Converts text between Qt strings and Windows-1252 bytes, and finds the first character that has
 * no byte. Decoding looks up one table by index, while encoding searches the same table from value
 * to position, so both directions agree.
 */
#include "ui/Windows1252.h"

#include <QList>

#include <array>

namespace korvan::ui {
namespace {

// Unicode of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighControls{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

// Gives -1 for a code point without a byte. U+20AC is found at index 0 and becomes 0x80; U+0080 is
// not in the table and gives -1.
int toByte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == codePoint)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

QString fromWindows1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    // The cast keeps bytes from 0x80 up positive where char is signed; toUnicode compares and
    // indexes with them.
    for (char c : bytes)
        text.append(QChar(toUnicode(static_cast<unsigned char>(c))));
    return text;
}

std::string toWindows1252(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const uint codePoint : text.toUcs4()) {
        const int byte = toByte(codePoint);
        bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return bytes;
}

std::optional<char32_t> firstOutsideWindows1252(const QString& text)
{
    for (const uint codePoint : text.toUcs4()) {
        if (toByte(codePoint) < 0)
            return codePoint;
    }
    return std::nullopt;
}

} // namespace korvan::ui
