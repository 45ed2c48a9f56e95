/*
 * Checks the text and hex telegram builders against fixed bytes, against rules recovered from the
 * built bytes, and against the plain reference builders on seeded random lines and tables. The
 * parameterised suites feed rows of named cases to one test body each. In a text telegram, offsets
 * 0 to 8 hold the head, 9 the sum, 10 the exclusive or, 11 to 94 the payload in eleven groups, and
 * 95 the end byte. In a hex telegram, the bytes come from the digit pairs of a run of tagged
 * lines.
 */
#include "CaseNames.h"
#include "ReferenceTelegram.h"
#include "TelegramHex.h"
#include "lines/LineTable.h"
#include "lines/RangeError.h"
#include "telegram/Telegram.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace korvan;
using korvan::test::hexOf;
using korvan::test::referenceHexTelegram;
using korvan::test::referenceTextTelegram;
using korvan::test::RowName;

namespace {

// A seeded generator, so that every run checks the same lines.
class Random {
public:
    // Equal seeds repeat the same numbers, but only with the same standard library: the standard
    // fixes the engine's output, not how the distribution maps it to a range.
    explicit Random(unsigned seed) : m_engine(seed) {}
    // A number from 0 up to, but not including, `bound`.
    int bounded(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_engine); }

private:
    std::mt19937 m_engine;
};

// Columns count from 1. The codes are unsigned char so that values such as 0xE4 can stand in the
// braces without a narrowing error.
TextLine lineWith(std::initializer_list<std::pair<int, unsigned char>> columns)
{
    TextLine line;
    for (auto [column, code] : columns)
        line.set(column, static_cast<char>(code));
    return line;
}

std::string hexLine(std::string_view text)
{
    std::string s = PadTo(text, LineWidth);
    // Index 71 is column 72, the tag that makes this a hex line. Text that reaches this far is
    // overwritten there.
    s[71] = HexTag;
    return s;
}

// Unpacks the seven-in-eight payload of a text telegram, independently of
// the encoder's bit walk.
std::vector<Byte> unpack(const TextTelegram& t)
{
    std::vector<Byte> payload;
    for (std::size_t group = 0; group < 11; ++group) {
        // Each group starts with the byte that holds its top bits, at offsets 11, 19 and so on up
        // to 91.
        const std::size_t high = 11 + 8 * group;
        // The 73 payload bytes make ten groups of seven and a last one of three.
        const std::size_t count = group < 10 ? 7 : 3;
        // Bit j of the group's first byte is the top bit of payload byte j. With 0x02 at offset 11
        // and 0x64 at offset 13, j is 1 and the byte becomes 0xE4.
        for (std::size_t j = 0; j < count; ++j)
            payload.push_back(static_cast<Byte>(t[high + 1 + j] | (((t[high] >> j) & 1) << 7)));
    }
    return payload;
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// The maker's identifier in its extended form, 00 7E 4B, pinned as the
// unit receives it.
TEST(Telegram, BlankLine)
{
    // Sum: 0x01 and 72 blanks of 0x20 make 0x901, whose low seven bits are 0x01. Exclusive or: an
    // even number of blanks cancels out, which leaves 0x01 as well.
    std::string expected = "F0 00 7E 4B 01 00 05 00 49 01 01 00 01 20 20 20 20 20 20";
    // Nine full groups of blanks follow the first group, then the short one: 7 + 63 + 3 = 73
    // payload bytes.
    for (int g = 0; g < 9; ++g)
        expected += " 00 20 20 20 20 20 20 20";
    expected += " 00 20 20 20 F7";
    EXPECT_EQ(hexOf(BuildTextTelegram(TextLine())), expected);
}

TEST(Telegram, VolumeInColumnsOneToSix)
{
    const TextTelegram t = BuildTextTelegram(TextLine::fromText("Volume"));
    // 0x01, the six letters (632) and 66 blanks (2112) add up to 2745, and 2745 modulo 128 is 57,
    // or 0x39. In the exclusive or the blanks cancel, the letters give 0x28, and 0x01 makes it
    // 0x29.
    EXPECT_EQ(t[9], Byte(0x39));
    EXPECT_EQ(t[10], Byte(0x29));
    EXPECT_EQ(hexOf(std::vector<Byte>(t.begin() + 11, t.begin() + 19)),
              std::string("00 01 56 6F 6C 75 6D 65"));
}

// `offset` counts from the start of the telegram, and `expected` is the whole byte found there.
struct HighBitsCase {
    std::string name;
    std::vector<int> columns;
    int offset;
    int expected;
};

class HighBits : public testing::TestWithParam<HighBitsCase> {};

TEST_P(HighBits, LandInTheirGroupsHighBitByte)
{
    const HighBitsCase& c = GetParam();
    TextLine line;
    // 0xE4 has its top bit set and the remaining blanks do not, so the byte read shows exactly the
    // bits of the chosen columns.
    for (int column : c.columns)
        line.set(column, static_cast<char>(0xE4));
    EXPECT_EQ(int(BuildTextTelegram(line)[static_cast<std::size_t>(c.offset)]), c.expected);
}

// Columns up to 34 have their own number as payload index, later ones two more. Index i has its
// top bit at offset 11 + 8 * (i / 7), bit i % 7. Column 35 is index 37: group 5, offset 51, bit 2,
// hence 0x04.
INSTANTIATE_TEST_SUITE_P(
    Telegram, HighBits,
    testing::Values(HighBitsCase{"column 1 is bit 1 of group 1", {1}, 11, 0x02},
                    HighBitsCase{"column 6 is bit 6 of group 1", {6}, 11, 0x40},
                    HighBitsCase{"column 7 starts group 2", {7}, 19, 0x01},
                    HighBitsCase{"column 35 follows the two blanks", {35}, 51, 0x04},
                    HighBitsCase{"columns 68 and 69", {68, 69}, 91, 0x03},
                    HighBitsCase{"column 68 alone", {68}, 91, 0x01},
                    HighBitsCase{"column 69 alone", {69}, 91, 0x02}),
    RowName());

TEST(Telegram, ChecksUseTheFullByte)
{
    // Column 1 is payload byte 1, so its top bit is bit 1 at offset 11 and its low bits, 0x64, are
    // at offset 13. The sum is 1 + 228 + 71 * 32 = 2501, which leaves 0x45. The exclusive or is
    // 0xC5, since an odd number of blanks leaves one 0x20, and that also leaves 0x45.
    const TextTelegram t = BuildTextTelegram(lineWith({{1, 0xE4}}));
    EXPECT_EQ(t[11], Byte(0x02));
    EXPECT_EQ(t[13], Byte(0x64));
    EXPECT_EQ(t[9], Byte(0x45));
    EXPECT_EQ(t[10], Byte(0x45));
}

TEST(Telegram, TagColumnsNeverReachTheTelegram)
{
    const TextTelegram plain = BuildTextTelegram(TextLine::fromText("Volume"));
    TextLine changed = TextLine::fromText("Volume");
    // The payload takes columns 1 to 69 only. These values differ from blanks, so one that leaked
    // in would change the payload.
    changed.set(70, 'x');
    changed.set(71, char(0xFF));
    changed.set(72, '$');
    EXPECT_EQ(hexOf(BuildTextTelegram(changed)), hexOf(plain));
}

// Any line: 96 bytes, framed, every inner byte below 0x80, and the
// payload and both checks recover the line's columns.
TEST(Telegram, RandomLinesRoundTrip)
{
    Random random(20261215);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TextLine line;
        for (int c = 1; c <= LineWidth; ++c)
            line.set(c, static_cast<char>(random.bounded(256)));
        const TextTelegram t = BuildTextTelegram(line);
        ASSERT_EQ(t.front(), Byte(0xF0));
        ASSERT_EQ(t.back(), Byte(0xF7));
        // Inside a system exclusive message, between F0 and F7, MIDI allows only data bytes, which
        // have the top bit clear.
        for (std::size_t i = 1; i < 95; ++i)
            ASSERT_LT(t[i], 0x80) << "offset " << i;
        const std::vector<Byte> payload = unpack(t);
        ASSERT_EQ(payload.size(), std::size_t(73));
        ASSERT_EQ(payload[0], Byte(0x01));
        for (int c = 1; c <= 34; ++c)
            ASSERT_EQ(payload[static_cast<std::size_t>(c)], static_cast<Byte>(line.at(c)))
                << "column " << c;
        ASSERT_EQ(payload[35], Byte(0x20));
        ASSERT_EQ(payload[36], Byte(0x20));
        // The two blanks after column 34 shift the later columns by two: column 35 is payload byte
        // 37, column 69 is byte 71.
        for (int c = 35; c <= 69; ++c)
            ASSERT_EQ(payload[static_cast<std::size_t>(c + 2)], static_cast<Byte>(line.at(c)))
                << "column " << c;
        ASSERT_EQ(payload[72], Byte(0x20));
        unsigned sum = 0;
        Byte x = 0;
        for (Byte b : payload) {
            sum += b;
            x ^= b;
        }
        // The remainder is taken before the mask. As 128 divides 256, it does not change the seven
        // bits that are kept.
        ASSERT_EQ(t[9], Byte(sum % 256 & 0x7F));
        ASSERT_EQ(t[10], Byte(x & 0x7F));
    }
}

// Byte for byte what the plain walk gives, over lines of any bytes and
// over lines of mostly printable text.
TEST(Telegram, TextMatchesThePlainWalk)
{
    Random random(8121);
    for (int round = 0; round < 200000; ++round) {
        TextLine line;
        // Even rounds draw from all 256 codes, odd rounds from 0x20 to 0x7F.
        const bool anyByte = round % 2 == 0;
        for (int c = 1; c <= LineWidth; ++c)
            line.set(
                c, static_cast<char>(anyByte ? random.bounded(256) : 0x20 + random.bounded(0x60)));
        const TextTelegram expected = referenceTextTelegram(line);
        // The telegrams are compared as bytes, and the hex text is built only on a mismatch, which
        // keeps this many rounds cheap. FAIL leaves the test at the first one.
        if (BuildTextTelegram(line) != expected)
            FAIL() << "line " << hexOf(std::vector<Byte>(line.text().begin(), line.text().end()))
                   << "\nbuilt    " << hexOf(BuildTextTelegram(line)) << "\nexpected "
                   << hexOf(expected);
    }
}

// Random tables full of digits, both cases, the seven codes between "9"
// and "A", near misses and blanks; random tags and first lines, so that
// runs end at text lines, at line 100 and beyond the capacity.
TEST(Telegram, HexMatchesThePlainScan)
{
    // The codes from 0x80 up are negative where char is signed, so a scan that compares plain char
    // values is exercised too. "/" and "G" lie just outside the range 0x30 to 0x46.
    const std::string alphabet = "0123456789:;<=>?@ABCDEFabcdef   GgZz/$\x80\xC4\xE4";
    Random random(4402);
    int overCapacity = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LineTable table;
        // Drawn once for each table, from 50 to 100 percent. A line gives at most 34 bytes, so
        // only a run of 31 or more hex lines can pass 1024, and that needs tables with a high
        // chance.
        const int hexChance = 50 + random.bounded(51); // percent
        for (int n = 1; n <= MaxLines; ++n) {
            std::string text(LineWidth, ' ');
            for (int c = 0; c < 71; ++c)
                text[std::size_t(c)] = alphabet[std::size_t(random.bounded(int(alphabet.size())))];
            text[71] = random.bounded(100) < hexChance ? HexTag : ' ';
            table.setLine(n, TextLine::fromText(text));
        }
        // The first line may well be untagged. The reference takes it whatever its tag and asks
        // for the tag only on the lines after it, so the builder must do the same.
        const int first = 1 + random.bounded(MaxLines);
        const std::optional<std::vector<Byte>> expected = referenceHexTelegram(table, first);
        if (!expected) {
            ++overCapacity;
            ASSERT_THROW(BuildHexTelegram(table, first), RangeError);
            continue;
        }
        ASSERT_EQ(hexOf(BuildHexTelegram(table, first)), hexOf(*expected));
    }
    // Both outcomes were reached.
    EXPECT_GT(overCapacity, 0);
    EXPECT_LT(overCapacity, 3000);
}

struct HexPairCase {
    std::string name;
    std::string pair;
    int expected;
};

class HexPairToByte : public testing::TestWithParam<HexPairCase> {};

TEST_P(HexPairToByte, GivesTheByteOfTwoDigits)
{
    const HexPairCase& c = GetParam();
    // The conversion is tested only for codes that isHexDigit accepts, so a row with another code
    // stops here.
    ASSERT_TRUE(isHexDigit(c.pair[0]) && isHexDigit(c.pair[1]));
    // The qualifier is needed: inside this test the bare name means the fixture class, not the
    // function.
    EXPECT_EQ(int(korvan::HexPairToByte(c.pair[0], c.pair[1])), c.expected);
}

// The codes between "9" and "A" count as letters do, as code minus 0x37. ":" is 0x3A and gives 3,
// "@" gives 9, and ";?" gives 4 and 8, hence 0x48.
INSTANTIATE_TEST_SUITE_P(
    Telegram, HexPairToByte,
    testing::Values(HexPairCase{"00", "00", 0x00}, HexPairCase{"F7", "F7", 0xF7},
                    HexPairCase{"lower case", "ab", 0xAB}, HexPairCase{"3 and colon", "3:", 0x33},
                    HexPairCase{"two at signs", "@@", 0x99},
                    HexPairCase{"semicolon to question mark", ";?", 0x48},
                    HexPairCase{"9A", "9A", 0x9A}, HexPairCase{"FF", "ff", 0xFF}),
    RowName());

TEST(Telegram, HexDigits)
{
    int count = 0;
    // Walks all 256 codes, so a wrongly accepted one changes the count. The loop below then names
    // some codes that must be refused.
    for (int c = 0; c < 256; ++c)
        count += isHexDigit(static_cast<char>(c)) ? 1 : 0;
    EXPECT_EQ(count, 23 + 6); // 0x30..0x46 and a..f
    for (char c : std::string("GgZz/ \t$\xC4\xE4"))
        EXPECT_FALSE(isHexDigit(c)) << std::hex << int(static_cast<unsigned char>(c));
}

struct HexRunCase {
    std::string name;
    std::vector<std::string> lines; // from line `first` on; "T:" marks a text line
    int first;
    std::string expected;
};

class HexRun : public testing::TestWithParam<HexRunCase> {};

TEST_P(HexRun, TakesThePairsOfTheRun)
{
    const HexRunCase& c = GetParam();
    LineTable table;
    int n = c.first;
    // Lines are stored one after another from `first`. A "T:" line loses its marker and gets no
    // hex tag, so "T:11" must end the run by its tag alone, although its text would make a pair.
    for (const std::string& l : c.lines)
        table.setLine(n++, TextLine::fromText(l.starts_with("T:") ? l.substr(2) : hexLine(l)));
    // The line before the run is a hex line too, and never joins.
    if (c.first > 1)
        table.setLine(c.first - 1, TextLine::fromText(hexLine("EE")));
    EXPECT_EQ(hexOf(BuildHexTelegram(table, c.first)), c.expected);
}

// In "f7 abc d" the scan takes F7 and AB, then skips "c" and "d" one column at a time, as neither
// has a digit right after it; "33" lies beyond the text line. The rows on columns 68 to 71 fix the
// edge: a pair counts only if its second digit is in column 69 or before.
INSTANTIATE_TEST_SUITE_P(Telegram, HexRun,
                         testing::Values(HexRunCase{"run ends at a text line",
                                                    {"F0 00 01 02", "f7 abc d", "T:11", "33"},
                                                    5,
                                                    "F0 00 01 02 F7 AB"},
                                         HexRunCase{"run ends at line 100", {"F0F7"}, 100, "F0 F7"},
                                         HexRunCase{"odd digits", {"3: @@ 9A"}, 1, "33 99 9A"},
                                         HexRunCase{"no pair", {"1 2 x G0", "T:11"}, 1, ""},
                                         HexRunCase{"34 pairs without blanks",
                                                    {repeated("12", 34)},
                                                    1,
                                                    "12" + repeated(" 12", 33)},
                                         HexRunCase{"pair in columns 68 and 69 of a following line",
                                                    {"01", std::string(67, ' ') + "AB"},
                                                    1,
                                                    "01 AB"},
                                         HexRunCase{"digits in columns 69 and 70 give nothing",
                                                    {"01", std::string(68, ' ') + "AB"},
                                                    1,
                                                    "01"},
                                         HexRunCase{"digits in columns 70 and 71 give nothing",
                                                    {"01", std::string(69, ' ') + "AB"},
                                                    1,
                                                    "01"}),
                         RowName());

// `pairsInLine31` is what comes on top of the 1020 bytes from the 30 full lines before it.
struct CapacityCase {
    std::string name;
    int pairsInLine31;
    int expectedSize; // -1: range error
};

class Capacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, HoldsAtMost1024Bytes)
{
    const CapacityCase& c = GetParam();
    LineTable table;
    // 68 digits make 34 pairs of 0x77 a line, and 30 such lines give 1020 bytes, four short of the
    // limit.
    for (int n = 1; n <= 30; ++n)
        table.setLine(n, TextLine::fromText(hexLine(std::string(68, '7'))));
    if (c.pairsInLine31 > 0)
        table.setLine(
            31, TextLine::fromText(hexLine(std::string(2 * std::size_t(c.pairsInLine31), '5'))));
    if (c.expectedSize < 0) {
        EXPECT_THROW(BuildHexTelegram(table, 1), RangeError);
    } else {
        const std::vector<Byte> bytes = BuildHexTelegram(table, 1);
        ASSERT_EQ(bytes.size(), std::size_t(c.expectedSize));
        EXPECT_EQ(bytes.back(), Byte(c.pairsInLine31 > 0 ? 0x55 : 0x77));
    }
}

INSTANTIATE_TEST_SUITE_P(Telegram, Capacity,
                         testing::Values(CapacityCase{"1020 bytes", 0, 1020},
                                         CapacityCase{"1024 bytes", 4, 1024},
                                         CapacityCase{"1025 bytes", 5, -1}),
                         RowName());

} // namespace
