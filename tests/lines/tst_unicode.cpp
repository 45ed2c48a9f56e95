// The shared text conversions: UTF-16 and UTF-8 read as code points, code
// points written as UTF-8, UTF-8 quoted as a JSON string.

#include "lines/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvan;

namespace {

// Writes each byte as two upper-case digits with a blank between pairs, so "\xC3\xA9" gives "C3
// A9", the form of the tables below. An empty string gives an empty string.
std::string hexOf(const std::string& bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xE2 is negative, and shifting it would give an
        // index before the start of Hex. The cast keeps both digits within 0 to 15.
        const auto b = static_cast<unsigned char>(byte);
        if (!out.empty())
            out += ' ';
        out += Hex[b >> 4];
        out += Hex[b & 0xF];
    }
    return out;
}

std::vector<char32_t> codePointsOf(std::string_view utf8)
{
    std::vector<char32_t> out;
    // The loop has no step of its own: nextCodePoint moves i past what it read. It must therefore
    // advance on bad bytes too, or the loop would not end.
    for (std::size_t i = 0; i < utf8.size();)
        out.push_back(nextCodePoint(utf8, i));
    return out;
}

// A pair holds the code point less 0x10000 in two halves of ten bits: U+1F600 leaves 0xF600, so
// the units are D800 + 3D = D83D and DC00 + 200 = DE00. A half without its partner becomes EF BF
// BD, and the unit after it is still read on its own.
TEST(Unicode, Utf16BecomesValidUtf8AndALoneSurrogateSwallowsNothing)
{
    struct Case {
        const char* what;
        std::u16string text;
        const char* utf8; // hex
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"Ab", "41 62"},
        {"two bytes", u"\u00E9", "C3 A9"},
        {"three bytes", u"\u20AC", "E2 82 AC"},
        {"U+FFFD itself", u"\uFFFD", "EF BF BD"},
        {"last of the first plane", u"\uFFFF", "EF BF BF"},
        {"a pair", u"\U0001F600", "F0 9F 98 80"},
        {"the last pair", u"\U0010FFFF", "F4 8F BF BF"},
        {"lone high, then A", std::u16string{char16_t(0xD83D), u'A'}, "EF BF BD 41"},
        {"lone high at the end", std::u16string{u'A', char16_t(0xD83D)}, "41 EF BF BD"},
        {"lone low, then A", std::u16string{char16_t(0xDE00), u'A'}, "EF BF BD 41"},
        {"low before high", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "EF BF BD EF BF BD"},
        {"high, then a pair", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "EF BF BD F0 9F 98 80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(utf8FromUtf16(c.text)), c.utf8) << c.what;
}

// A sequence cut short counts as one replacement: E2 82 before A gives one R. Where the second
// byte can never follow the lead, the lead fails alone and each byte after it fails again, so E0
// 80 AF gives three.
TEST(Unicode, Utf8ReadsAsCodePointsAndEachBadStartAsOneReplacement)
{
    constexpr char32_t R = ReplacementCharacter;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<char32_t> codePoints;
    };
    // Some literals are split in two because a \x escape takes every hex digit that follows:
    // "\x80A" would be one escape, not the byte 80 and the letter A.
    const Case cases[] = {
        {"ASCII", "A", {U'A'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"U+FFFD itself", "\xEF\xBF\xBD", {0xFFFD}},
        {"stray continuation",
         "\x80"
         "A",
         {R, U'A'}},
        {"overlong two-byte lead", "\xC0\xAF", {R, R}},
        {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"a surrogate", "\xED\xA0\x80", {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"no such lead", "\xFF", {R}},
        {"cut short, then A",
         "\xE2\x82"
         "A",
         {R, U'A'}},
        {"cut short at the end", "\xF0\x9F\x98", {R}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePointsOf(c.bytes), c.codePoints) << c.what;
}

// The rows sit on both sides of each change of length: 7F and 80, 7FF and 800, FFFF and 10000.
// Surrogates and values above 10FFFF have no UTF-8 form and come out as U+FFFD.
TEST(Unicode, CodePointsWriteAsUtf8AndNonCharactersAsReplacement)
{
    struct Case {
        char32_t c;
        const char* utf8; // hex
    };
    const Case cases[] = {
        {0x00, "00"},
        {0x7F, "7F"},
        {0x80, "C2 80"},
        {0x7FF, "DF BF"},
        {0x800, "E0 A0 80"},
        {0xFFFF, "EF BF BF"},
        {0x10000, "F0 90 80 80"},
        {0x10FFFF, "F4 8F BF BF"},
        {0xD800, "EF BF BD"},
        {0xDFFF, "EF BF BD"},
        {0x110000, "EF BF BD"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendUtf8(out, c.c);
        EXPECT_EQ(hexOf(out), c.utf8) << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(Unicode, JsonStringsAreAsciiWithEveryEscape)
{
    struct Case {
        const char* what;
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", "Send MIDI / Ctrl+Return", R"("Send MIDI / Ctrl+Return")"},
        {"empty", "", R"("")"},
        {"quote", "\"", R"("\"")"},
        {"backslash", "\\", R"("\\")"},
        {"backspace", "\b", R"("\b")"},
        {"form feed", "\f", R"("\f")"},
        {"line feed", "\n", R"("\n")"},
        {"carriage return", "\r", R"("\r")"},
        {"tab", "\t", R"("\t")"},
        {"NUL", std::string(1, '\0'), R"("\u0000")"},
        {"other control", "\x1F", R"("\u001f")"},
        {"DEL", "\x7F", R"("\u007f")"},
        {"past ASCII", "\xC3\xA9\xE2\x82\xAC", R"("\u00e9\u20ac")"},
        {"past U+FFFF", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"U+FFFD itself", "\xEF\xBF\xBD", R"("\ufffd")"},
        {"bad byte, then A",
         "\xFF"
         "A",
         R"("\ufffdA")"},
        {"cut short at the end", "A\xE2\x82", R"("A\ufffd")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonQuoted(c.text), c.json) << c.what;
}

} // namespace
