/*
 * Checks how a line of 72 columns is cut into the texts of the two views and put together again.
 * PadTo and FieldText are the two basic steps, filling up with blanks and trimming them; the
 * compose and spread functions are then checked column by column, and the round trip joins both
 * directions. Columns count from 1 in the functions under test but from 0 in the strings, so
 * column 35 is index 34.
 */
#include "CaseNames.h"
#include "lines/RangeError.h"
#include "lines/TextLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

using namespace korvan;
using korvan::test::RowName;

namespace {

// Fills the labels from the front and leaves the others empty, so a test names only the texts it
// needs. The list holds at most LabelCount texts.
std::array<std::string, LabelCount> labels(std::initializer_list<std::string> first)
{
    std::array<std::string, LabelCount> l;
    std::size_t i = 0;
    for (const std::string& s : first)
        l[i++] = s;
    return l;
}

struct PadToCase {
    std::string name;
    std::string text;
    int length;
    std::string expected;
};

class PadToCases : public testing::TestWithParam<PadToCase> {};

TEST_P(PadToCases, PadsOrCutsToTheLength)
{
    const PadToCase& c = GetParam();
    EXPECT_EQ(PadTo(c.text, c.length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TextLine, PadToCases,
                         testing::Values(PadToCase{"empty to 7", "", 7, "       "},
                                         PadToCase{"eight letters to 7", "Abcdefgh", 7, "Abcdefg"},
                                         PadToCase{"exact length", "Volume", 6, "Volume"},
                                         PadToCase{"300 to 72", std::string(300, 'x'), 72,
                                                   std::string(72, 'x')},
                                         PadToCase{"short keeps inner blanks", "a b", 5, "a b  "},
                                         PadToCase{"to zero", "abc", 0, ""}),
                         RowName());

// The first column counts from 1: first 4 with width 3 takes columns 4-6, which is 456 in
// 1234567890.
struct FieldTextCase {
    std::string name;
    std::string line;
    int first;
    int width;
    std::string expected;
};

class FieldTextCases : public testing::TestWithParam<FieldTextCase> {};

TEST_P(FieldTextCases, DropsTrailingBlanksOfTheRange)
{
    const FieldTextCase& c = GetParam();
    const TextLine l = TextLine::fromText(c.line);
    EXPECT_EQ(FieldText(l, c.first, c.width), c.expected);
}

// Only the blank character is trimmed; tab and NUL stay. The NUL row passes a length of 2 because
// a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    TextLine, FieldTextCases,
    testing::Values(FieldTextCase{"all blank", "", 1, 7, ""},
                    FieldTextCase{"inner and leading blanks stay", "  ab c ", 1, 7, "  ab c"},
                    FieldTextCase{"tab at the end stays", "ab\t", 1, 7, "ab\t"},
                    FieldTextCase{"range in the middle", "1234567890", 4, 3, "456"},
                    FieldTextCase{"column 72 alone", std::string(71, ' ') + "$", 72, 1, "$"},
                    FieldTextCase{"NUL is not a blank", std::string("a\0", 2), 1, 7,
                                  std::string("a\0", 2)}),
    RowName());

// A range has to lie within columns 1-72 and be at least one wide. Starting at 70 with width 4 it
// would end in column 73.
struct RangeCase {
    std::string name;
    int first;
    int width;
};

class RangeErrors : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeErrors, AreRaisedWithTheirText)
{
    const RangeCase& c = GetParam();
    TextLine line;
    EXPECT_THROW(FieldText(line, c.first, c.width), RangeError);
    // Single columns just outside the line: 0 for the row that starts at column 0, and 73 for the
    // other rows.
    EXPECT_THROW(line.at(c.first == 0 ? 0 : 73), RangeError);
    EXPECT_THROW(line.set(c.first == 0 ? 0 : 73, 'x'), RangeError);
    try {
        // Looks at the message only. That column 0 raises the error at all is checked above, in
        // the row for column 0.
        line.at(0);
    } catch (const RangeError& e) {
        EXPECT_EQ(std::string(e.what()), "Fehler bei Bereichsprüfung");
    }
}

INSTANTIATE_TEST_SUITE_P(TextLine, RangeErrors,
                         testing::Values(RangeCase{"column 0", 0, 1},
                                         RangeCase{"past column 72", 70, 4},
                                         RangeCase{"width 0", 1, 0}),
                         RowName());

TEST(TextLine, ComposeFromTextView)
{
    EXPECT_EQ(ComposeFromTextView({}, "").text(), std::string(72, ' '));

    const TextLine two = ComposeFromTextView(labels({"ab", "cd"}), "");
    EXPECT_EQ(two.text(), "ab     cd" + std::string(63, ' '));
    EXPECT_EQ(SpreadToViews(two).hex, std::string("ab     cd"));

    // Lbl5 is six wide, so Lbl6 starts in column 35.
    const TextLine full =
        ComposeFromTextView(labels({"1111111", "2222222", "3333333", "4444444", "555555", "6666666",
                                    "7777777", "8888888", "9999999", "AAAAAAA"}),
                            "$");
    // Lbl1 to Lbl4 take 4 x 7 = 28 columns, Lbl5 takes columns 29-34, and the five labels after it
    // end at 34 + 35 = 69.
    EXPECT_EQ(full.at(34), '5');
    EXPECT_EQ(full.at(35), '6');
    EXPECT_EQ(full.at(69), 'A');
    EXPECT_EQ(full.at(70), ' ');
    EXPECT_EQ(full.at(71), ' ');
    EXPECT_EQ(full.at(72), '$');
    EXPECT_TRUE(full.isHex());

    // Overlong field texts are cut to the field's width.
    const TextLine cut = ComposeFromTextView(labels({"12345678", "", "", "", "1234567"}), "xy");
    // The 8 is dropped rather than pushed into Lbl2, Lbl5 keeps six of its seven digits, and only
    // the first character of the tag is used.
    EXPECT_EQ(cut.at(8), ' ');
    EXPECT_EQ(cut.at(34), '6');
    EXPECT_EQ(cut.at(35), ' ');
    EXPECT_EQ(cut.at(72), 'x');
}

TEST(TextLine, ComposeFromHexView)
{
    const std::string hex(68, 'F');
    const TextLine line = ComposeFromHexView(hex);
    EXPECT_EQ(line.text().substr(0, 68), std::string_view(hex));
    EXPECT_EQ(line.text().substr(68), std::string_view("    "));
    // The hex field carries no tag, so the composed line counts as a text line until the tag is
    // set.
    EXPECT_FALSE(line.isHex());
}

TEST(TextLine, SpreadToViews)
{
    TextLine line = TextLine::fromText("Volume Pan    Reverb");
    line.set(72, '$');
    const ViewTexts v = SpreadToViews(line);
    EXPECT_EQ(v.labels[0], std::string("Volume"));
    EXPECT_EQ(v.labels[1], std::string("Pan"));
    EXPECT_EQ(v.labels[2], std::string("Reverb"));
    EXPECT_EQ(v.labels[3], std::string());
    EXPECT_EQ(v.tag, std::string("$"));
    EXPECT_EQ(v.hex, std::string("Volume Pan    Reverb"));
    EXPECT_EQ(SpreadToViews(TextLine()).tag, std::string());
}

// Spreading and composing again keeps every byte the fields carry: a
// text-view round trip gives columns 1-69 and 72 back and blanks 70-71, a
// hex-view round trip gives columns 1-68 back and blanks 69-72.
class RoundTrip : public testing::TestWithParam<int> {};

TEST_P(RoundTrip, KeepsEveryByte)
{
    const int start = GetParam();
    std::string text;
    // Consecutive byte values that wrap after 255: with start 216, column 41 holds 0.
    for (int i = 0; i < LineWidth; ++i)
        text.push_back(static_cast<char>((start + i) % 256));
    const TextLine line = TextLine::fromText(text);
    const ViewTexts v = SpreadToViews(line);

    const TextLine fromText = ComposeFromTextView(v.labels, v.tag);
    for (int c = 1; c <= LineWidth; ++c) {
        const char expected = (c == 70 || c == 71) ? ' ' : line.at(c);
        EXPECT_EQ(fromText.at(c), expected) << "text view, column " << c;
    }
    const TextLine fromHex = ComposeFromHexView(v.hex);
    for (int c = 1; c <= LineWidth; ++c) {
        const char expected = c > 68 ? ' ' : line.at(c);
        EXPECT_EQ(fromHex.at(c), expected) << "hex view, column " << c;
    }
}

// The starts are 0, 72, 144 and 216, so every byte value occurs in some line. The blank, 0x20,
// falls on column 33 inside Lbl5, where trimming does not reach it.
INSTANTIATE_TEST_SUITE_P(TextLine, RoundTrip, testing::Range(0, 256, 72),
                         [](const testing::TestParamInfo<int>& info) {
                             char name[24];
                             std::snprintf(name, sizeof name, "bytes_from_0x%02x", info.param);
                             return std::string(name);
                         });

TEST(TextLine, BlankAndKind)
{
    TextLine line;
    EXPECT_TRUE(line.isBlank());
    EXPECT_FALSE(line.isHex());
    // The tag alone, in column 72, is enough to make a line non-blank.
    line.setTag(true);
    EXPECT_FALSE(line.isBlank());
    EXPECT_TRUE(line.isHex());
    line.set(72, '#'); // any other tag is a text line
    EXPECT_FALSE(line.isHex());
}

} // namespace
