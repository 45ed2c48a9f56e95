/*
 * Decodes UTF-16 and UTF-8 one code point at a time, and encodes code points as UTF-8 or as an
 * ASCII JSON string. Both nextCodePoint overloads move the caller's index forward by at least one
 * unit, which is what ends the loops in utf8FromUtf16 and jsonQuoted. Malformed input is replaced
 * rather than reported, so a caller cannot tell it from a U+FFFD that the text really held. No
 * state is kept between calls.
 */
#include "lines/Unicode.h"

namespace korvan {

namespace {

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

char32_t nextCodePoint(std::u16string_view text, std::size_t& i)
{
    const char32_t c = text[i++];
    // The size check must come before text[i] is read, and the second unit is consumed only once
    // it proves to be a low surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (isHighSurrogate(c) && i < text.size() && isLowSurrogate(text[i]))
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t{text[i++]} - 0xDC00);
    if (isHighSurrogate(c) || isLowSurrogate(c))
        return ReplacementCharacter;
    return c;
}

char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    // The number of continuation bytes, the lead's bits, and the range the
    // first continuation byte must lie in: the narrow ranges after E0, ED,
    // F0 and F4 are what keep out overlong forms, surrogates and code points
    // past U+10FFFF.
    int more = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return ReplacementCharacter;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= text.size())
            return ReplacementCharacter;
        const auto next = static_cast<unsigned char>(text[i]);
        // Returns without consuming the offending byte, so the next call reads it as a lead: E2 82
        // 41 gives U+FFFD and then 'A'.
        if (next < low || next > high)
            return ReplacementCharacter;
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (next & 0x3F);
        ++i;
        // The narrowed range holds for the first continuation byte only.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    // Must run before the length is chosen, since a surrogate would otherwise pass as an ordinary
    // three-byte character.
    if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF)
        c = ReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        appendUtf8(out, nextCodePoint(text, i));
    return out;
}

std::string jsonQuoted(std::string_view text)
{
    std::string out = "\"";
    // Writes the low 16 bits as four hex digits, highest first; a larger value would lose its
    // upper bits, so it has to be split into surrogates beforehand.
    auto escape = [&out](char32_t unit) {
        static constexpr char Hex[] = "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += Hex[(unit >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else if (c >= 0x10000) {
                escape(0xD800 + ((c - 0x10000) >> 10));
                escape(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                escape(c);
            }
        }
    }
    return out + '"';
}

} // namespace korvan
