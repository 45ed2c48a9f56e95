// The one converter between the line table's bytes and the edit fields'
// UTF-16 text, for every front end.

#include "lines/Windows1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace korvan;

namespace {

TEST(Windows1252, EveryByteIsOneUnitAndSurvivesTheRoundTrip)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string text = fromWindows1252(byte);
        ASSERT_EQ(text.size(), 1u) << b;
        EXPECT_EQ(firstOutsideWindows1252(text), std::nullopt) << b;
        EXPECT_EQ(toWindows1252(text), byte) << b;
    }
}

TEST(Windows1252, AFieldShowsANulAsAVisibleStandInAndStoresItAsNul)
{
    const std::string bytes("Nu\0l1\0\0xyz", 10);
    const std::u16string shown = fromWindows1252(bytes);
    EXPECT_EQ(shown, u"Nu\u2400l1\u2400\u2400xyz");
    EXPECT_EQ(toWindows1252(shown), bytes);
    // Typed or pasted, the stand-in is a NUL too; a NUL that reaches a field
    // some other way is kept as well.
    EXPECT_EQ(firstOutsideWindows1252(u"\u2400"), std::nullopt);
    EXPECT_EQ(toWindows1252(std::u16string(1, u'\0')), std::string(1, '\0'));
}

TEST(Windows1252, BytesDecodeAsTheCodePage)
{
    struct Case {
        unsigned char byte;
        char32_t character;
    };
    const Case cases[] = {
        {0x41, U'A'},      {0x7F, 0x7F},      {0x80, U'\u20AC'}, {0x81, 0x81},
        {0x8A, U'\u0160'}, {0x8D, 0x8D},      {0x8F, 0x8F},      {0x90, 0x90},
        {0x99, U'\u2122'}, {0x9D, 0x9D},      {0x9F, U'\u0178'}, {0xA0, U'\u00A0'},
        {0xE4, U'\u00E4'}, {0xFF, U'\u00FF'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows1252Character(c.byte), c.character) << int(c.byte);
        EXPECT_EQ(windows1252Byte(c.character), std::optional<unsigned char>(c.byte))
            << int(c.byte);
    }
}

TEST(Windows1252, CharactersTheCodePageLacksBecomeOneQuestionMarkAndAreNamed)
{
    struct Case {
        std::u16string text;
        std::string bytes;
        std::optional<char32_t> outside;
    };
    const Case cases[] = {
        {u"Ab 1$", "Ab 1$", std::nullopt},
        {u"\u00e4\u00f6\u00fc\u00df\u00ff", "\xe4\xf6\xfc\xdf\xff", std::nullopt},
        {u"\u20ac\u2026\u0160\u0178", "\x80\x85\x8a\x9f", std::nullopt},
        {u"ab\u03A9c", "ab?c", 0x03A9},                     // no stand-in that looks alike
        {u"\u0100", "?", 0x0100},                           // a best fit would give "A"
        {u"x\u221E", "x?", 0x221E},                         // and "8" here
        {u"x\U0001F3B9y", "x?y", 0x1F3B9},                  // two halves, one character
        {u"\u20AC\u2122\u0151", "\x80\x99?", 0x0151},       // the first outside, after two inside
        {std::u16string(1, char16_t(0xD800)), "?", 0xFFFD}, // a half without its pair
        {std::u16string(1, char16_t(0xDC00)) + u"a", "?a", 0xFFFD},
        {u"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWindows1252(c.text), c.bytes) << c.bytes;
        EXPECT_EQ(firstOutsideWindows1252(c.text), c.outside) << c.bytes;
    }
}

} // namespace
