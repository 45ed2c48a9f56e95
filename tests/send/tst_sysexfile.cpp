#include "CaseNames.h"
#include "TelegramHex.h"
#include "lines/LineTable.h"
#include "lines/RangeError.h"
#include "midi/MidiMessages.h"
#include "send/SysExFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvan;
using korvan::test::hexOf;

namespace {

using Bytes = std::vector<Byte>;

// A SysEx of `size` bytes in all, F0 and F7 included; its data count up
// from `seed`.
Bytes sysEx(std::size_t size, Byte seed = 0)
{
    Bytes m{0xF0};
    for (std::size_t i = 0; i + 2 < size; ++i)
        m.push_back(Byte((seed + i) & 0x7F));
    m.push_back(0xF7);
    return m;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<MidiMessage> framed(const Bytes& bytes)
{
    std::vector<MidiMessage> messages;
    std::size_t offset = 0;
    EXPECT_EQ(frameMidiMessages(bytes.data(), bytes.size(), messages, offset), MidiError::NoError)
        << hexOf(bytes);
    return messages;
}

struct Imported {
    SysExImport plan;
    LineTable table;
};

Imported import(const Bytes& bytes, int at = 1, LineTable table = {})
{
    Imported result{planSysExImport(bytes, table, at), table};
    if (result.plan.refusal.empty())
        applySysExImport(result.plan, result.table);
    return result;
}

Bytes exportAll(const LineTable& table)
{
    Bytes all;
    for (const LineTelegram& t : everyLineTelegrams(table))
        all.insert(all.end(), t.bytes.begin(), t.bytes.end());
    return all;
}

// The runs that the send of each imported run would send, in line order.
std::vector<Bytes> runsOf(const LineTable& table, int from, int to)
{
    std::vector<Bytes> runs;
    for (int n = from; n <= to; ++n) {
        if (table.line(n).isHex() && (n == from || !table.line(n - 1).isHex()))
            runs.push_back(BuildHexTelegram(table, n));
    }
    return runs;
}

struct Dump {
    std::string name;
    Bytes bytes;
    std::size_t runs;
};

// Dumps of 1, 30 and 300 messages and one of exactly 1024 bytes, with what
// a librarian writes: SysEx, channel messages, real-time bytes inside a
// SysEx and running status.
std::vector<Dump> dumps()
{
    std::vector<Dump> all;
    all.push_back({"one SysEx", sysEx(20), 1});
    Bytes thirty;
    for (int i = 0; i < 30; ++i) {
        const Bytes m = sysEx(100, Byte(i));
        thirty.insert(thirty.end(), m.begin(), m.end());
    }
    // Ten of 100 bytes fill a run of 1000: three runs.
    all.push_back({"thirty SysEx of 100 bytes", thirty, 3});
    Bytes threeHundred;
    for (int i = 0; i < 150; ++i) {
        const Bytes note{0x90, Byte(i & 0x7F), 0x40};
        const Bytes small = sysEx(4, Byte(i));
        threeHundred.insert(threeHundred.end(), note.begin(), note.end());
        threeHundred.insert(threeHundred.end(), small.begin(), small.end());
    }
    all.push_back({"300 notes and short SysEx", threeHundred, 2});
    all.push_back({"one SysEx of exactly 1024 bytes", sysEx(1024), 1});
    // A clock inside the SysEx, and notes under running status behind it.
    all.push_back({"real time inside a SysEx and running status",
                   joined({{0xF0, 0x01, 0xF8, 0x02, 0xF7},
                           {0x90, 0x3C, 0x40, 0x3E, 0x40},
                           {0xFE},
                           {0x80, 0x3C, 0x00}}),
                   1});
    return all;
}

class SysExRoundTrip : public testing::TestWithParam<Dump> {};

// Import, then export every line: the file's bytes come back, in hex lines
// of 34 pairs, runs of at most 1024 bytes split between messages, a blank
// line between runs, and each run sends alone exactly the messages it
// holds within the file.
TEST_P(SysExRoundTrip, ImportThenExportGivesTheFileBack)
{
    const Dump& dump = GetParam();
    const Imported imported = import(dump.bytes, 3);
    ASSERT_EQ(imported.plan.refusal, "");
    EXPECT_EQ(imported.plan.firstLine, 3);
    EXPECT_EQ(imported.plan.runs, dump.runs);
    EXPECT_EQ(hexOf(exportAll(imported.table)), hexOf(dump.bytes));

    const std::vector<Bytes> runs =
        runsOf(imported.table, imported.plan.firstLine, imported.plan.lastLine);
    ASSERT_EQ(runs.size(), dump.runs);
    std::vector<MidiMessage> sentAlone;
    for (const Bytes& run : runs) {
        EXPECT_LE(run.size(), TelegramCapacity);
        const std::vector<MidiMessage> messages = framed(run);
        sentAlone.insert(sentAlone.end(), messages.begin(), messages.end());
    }
    EXPECT_EQ(sentAlone, framed(dump.bytes));
    EXPECT_EQ(imported.plan.messages, sentAlone.size());

    for (int n = imported.plan.firstLine; n <= imported.plan.lastLine; ++n) {
        const TextLine& line = imported.table.line(n);
        if (!line.isHex()) {
            EXPECT_TRUE(line.isBlank()) << "line " << n;
            EXPECT_TRUE(imported.table.line(n - 1).isHex() && imported.table.line(n + 1).isHex())
                << "line " << n << " is more than one blank between runs";
            continue;
        }
        const std::string text = line.toString();
        // Full lines hold 34 pairs; only a run's last line holds fewer.
        const bool lastOfRun = n == imported.plan.lastLine || !imported.table.line(n + 1).isHex();
        const std::size_t digits = text.find(' ');
        if (!lastOfRun) {
            EXPECT_EQ(digits, 68u) << text;
        }
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), digits) << text;
        EXPECT_EQ(text.substr(68, 3), "   ");
    }
    EXPECT_TRUE(imported.table.line(2).isBlank());
    EXPECT_TRUE(imported.table.line(imported.plan.lastLine + 1).isBlank());
}

INSTANTIATE_TEST_SUITE_P(Dumps, SysExRoundTrip, testing::ValuesIn(dumps()),
                         korvan::test::RowName());

// Export (one file per line), then import each file where its line was:
// the same lines come back.
TEST(SysExFile, ExportThenImportGivesTheSameLines)
{
    LineTable original;
    const Imported first = import(joined({sysEx(1000), sysEx(500), sysEx(40)}), 1);
    ASSERT_EQ(first.plan.refusal, "");
    original = first.table;
    // Two runs: 1000 bytes (30 lines), a blank line, 540 bytes (16 lines).
    ASSERT_EQ(first.plan.lastLine, 47);

    const std::vector<LineTelegram> telegrams = everyLineTelegrams(original);
    ASSERT_EQ(telegrams.size(), 2u);
    LineTable back;
    for (const LineTelegram& t : telegrams) {
        const SysExImport plan = planSysExImport(t.bytes, back, t.firstLine);
        ASSERT_EQ(plan.refusal, "");
        EXPECT_EQ(plan.lastLine, t.lastLine);
        applySysExImport(plan, back);
    }
    EXPECT_TRUE(back == original);
}

struct Refused {
    std::string name;
    Bytes bytes;
    int at;
    std::string refusal;
};

class SysExRefusal : public testing::TestWithParam<Refused> {};

// What cannot be imported is refused whole, with the send's words for the
// broken rule and the place in the file, or how much would fit.
TEST_P(SysExRefusal, SaysWhyAndChangesNothing)
{
    const Refused& row = GetParam();
    LineTable table;
    table.setLine(row.at, TextLine::fromText("kept"));
    const SysExImport plan = planSysExImport(row.bytes, table, row.at);
    EXPECT_EQ(plan.refusal, row.refusal);
    EXPECT_TRUE(plan.lines.empty());
}

Bytes runningStatusNotes(std::size_t notes)
{
    Bytes b{0x90};
    for (std::size_t i = 0; i < notes; ++i) {
        b.push_back(Byte(i & 0x7F));
        b.push_back(0x40);
    }
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SysExRefusal,
    testing::Values(
        Refused{"empty", {}, 1, "The file holds no bytes. Nothing was imported."},
        Refused{"stray F7", joined({sysEx(5), {0xF7}}), 1,
                "Byte 6 of the file: F7 ends a SysEx that no F0 began. A hex run must form "
                "complete MIDI messages; nothing was imported."},
        Refused{"data without status",
                {0x3C, 0x40},
                1,
                "Byte 1 of the file: data byte 3C has no status byte before it. A hex run must "
                "form complete MIDI messages; nothing was imported."},
        Refused{"SysEx not ended",
                {0xF0, 0x01, 0x02},
                1,
                "Byte 1 of the file: the SysEx begun here is not ended by an F7. A hex run must "
                "form complete MIDI messages; nothing was imported."},
        Refused{"message of 1025 bytes", joined({sysEx(10), sysEx(1025)}), 1,
                "Bytes 11 to 1035 of the file (one message) hold 1025 bytes, but a hex run "
                "sends at most 1024. Nothing was imported."},
        // Running status cannot be cut: the next send would lack its status.
        Refused{"running status longer than a run", runningStatusNotes(600), 1,
                "Bytes 1 to 1201 of the file (600 messages that can only be sent together) "
                "hold 1201 bytes, but a hex run sends at most 1024. Nothing was imported."},
        // 3000 bytes need 92 lines; from line 60 the 41 left hold one run
        // of 1000 bytes (30 lines), a blank line and 340 more (10 lines).
        Refused{"too long for the lines left",
                [] {
                    Bytes b;
                    for (int i = 0; i < 30; ++i) {
                        const Bytes m = sysEx(100, Byte(i));
                        b.insert(b.end(), m.begin(), m.end());
                    }
                    return b;
                }(),
                60,
                "The file needs 92 lines from line 60 on, but 41 are left (to line 100), which "
                "would hold its first 13 of 30 messages (1300 of 3000 bytes). Nothing was "
                "imported."},
        Refused{"no room at all at line 100", sysEx(1024), 100,
                "The file needs 31 lines from line 100 on, but 1 is left (to line 100), which "
                "would hold none of its messages. Nothing was imported."}),
    korvan::test::RowName());

// A hex line right behind the last run would join its send: a blank line
// goes between them, and the question names it.
TEST(SysExFile, BlankLineKeepsAFollowingHexLineOutOfTheRun)
{
    LineTable table;
    TextLine after = TextLine::fromText("7F");
    after.setTag(true);
    table.setLine(13, after);
    const SysExImport plan = planSysExImport(joined({{0xF8}, sysEx(40)}), table, 11);
    ASSERT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.lastLine, 13);
    EXPECT_TRUE(plan.lines.back().isBlank());
    EXPECT_EQ(replacedLinesQuestion(plan), "Lines 11 to 13 will be replaced. Go on?");

    table.setLine(13, TextLine::fromText("text"));
    const SysExImport beforeText = planSysExImport(sysEx(3), table, 12);
    EXPECT_EQ(beforeText.lastLine, 12);
    EXPECT_EQ(replacedLinesQuestion(beforeText), "Line 12 will be replaced. Go on?");
}

// A run may be cut only where the next run frames alone as it did within
// the file: at the status byte after a complete message, also behind
// real-time bytes, but never inside a SysEx that a clock interrupts nor
// before running-status data behind a clock.
TEST(SysExFile, CutsOnlyWhereTheNextRunFramesAlone)
{
    struct Row {
        const char* name;
        Bytes bytes;
        std::vector<std::size_t> runSizes;
    };
    const Row rows[] = {
        {"status byte after 1000 bytes",
         joined({sysEx(1000), {0x90, 0x3C, 0x40}, sysEx(30)}),
         {1003, 30}},
        {"clock between messages goes with the run before",
         joined({sysEx(1000), {0xF8}, sysEx(30)}),
         {1001, 30}},
        {"clock inside a SysEx is no place to cut",
         joined({sysEx(1000), {0xF0, 0x01, 0xF8, 0xF8}, Bytes(28, 0x02), {0xF7}}),
         {1000, 4 + 28 + 1}},
        {"running status behind a clock is no place to cut",
         joined({{0x90, 0x3C, 0x40}, sysEx(990), {0x90, 0x01, 0x02, 0xF8}, Bytes(40, 0x11)}),
         {993, 4 + 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Imported imported = import(row.bytes);
        ASSERT_EQ(imported.plan.refusal, "");
        std::vector<std::size_t> sizes;
        std::vector<MidiMessage> sentAlone;
        for (const Bytes& run : runsOf(imported.table, 1, imported.plan.lastLine)) {
            sizes.push_back(run.size());
            const std::vector<MidiMessage> messages = framed(run);
            sentAlone.insert(sentAlone.end(), messages.begin(), messages.end());
        }
        EXPECT_EQ(sizes, row.runSizes);
        EXPECT_EQ(sentAlone, framed(row.bytes));
    }
}

// Streams as a sequencer writes them, mixed at random (a fixed seed): SysEx
// with clocks inside, channel messages under running status, clocks and
// system common messages between them. Wherever the import cuts them, each
// run sends alone the messages it holds within the stream, and every line
// exported gives the stream back.
TEST(SysExFile, RandomStreamsCutOnlyWhereEachRunFramesAlone)
{
    std::uint32_t state = 20270104;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes stream;
        bool runningStatus = false;
        const std::size_t target = 200 + next(2400);
        while (stream.size() < target) {
            switch (next(6)) {
            case 0: { // SysEx, perhaps with a clock inside
                stream.push_back(0xF0);
                const std::size_t size = next(next(4) == 0 ? 1000 : 60);
                for (std::size_t i = 0; i < size; ++i) {
                    if (next(40) == 0)
                        stream.push_back(0xF8);
                    stream.push_back(Byte(next(128)));
                }
                stream.push_back(0xF7);
                runningStatus = false;
                break;
            }
            case 1: // a clock or active sensing: running status goes on
                stream.push_back(next(2) ? 0xF8 : 0xFE);
                break;
            case 2: // song select, which ends running status
                stream.insert(stream.end(), {0xF3, Byte(next(128))});
                runningStatus = false;
                break;
            default: { // notes, under running status when it stands
                if (!runningStatus || next(3) == 0) {
                    stream.push_back(Byte(0x90 | next(16)));
                    runningStatus = true;
                }
                stream.insert(stream.end(), {Byte(next(128)), Byte(next(128))});
                break;
            }
            }
        }
        const Imported imported = import(stream);
        if (!imported.plan.refusal.empty()) {
            // Only the two refusals that a well-framed stream can meet.
            EXPECT_TRUE(imported.plan.refusal.find("lines from line 1 on") != std::string::npos ||
                        imported.plan.refusal.find("can only be sent together") !=
                            std::string::npos)
                << imported.plan.refusal;
            continue;
        }
        std::vector<MidiMessage> sentAlone;
        for (const Bytes& run : runsOf(imported.table, 1, imported.plan.lastLine)) {
            ASSERT_LE(run.size(), TelegramCapacity);
            const std::vector<MidiMessage> messages = framed(run);
            sentAlone.insert(sentAlone.end(), messages.begin(), messages.end());
        }
        ASSERT_EQ(sentAlone, framed(stream));
        ASSERT_EQ(exportAll(imported.table), stream);
    }
}

// Every line: each text line and each hex run once, a run by its first
// line, in line order; blank lines and runs without a pair send nothing.
TEST(SysExFile, EveryLineIsEachTextLineAndEachRunOnce)
{
    LineTable table;
    const auto hex = [](std::string_view text) {
        TextLine line = TextLine::fromText(text);
        line.setTag(true);
        return line;
    };
    table.setLine(2, TextLine::fromText("Hello"));
    table.setLine(4, hex("F0 01"));
    table.setLine(5, hex("02 F7"));
    table.setLine(6, hex("no pairs"));
    table.setLine(7, TextLine::fromText("World"));
    table.setLine(9, hex("zz"));
    table.setLine(100, hex("F8"));

    const std::vector<LineTelegram> all = everyLineTelegrams(table);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].firstLine, 2);
    EXPECT_EQ(hexOf(all[0].bytes), hexOf(BuildTextTelegram(table.line(2))));
    EXPECT_EQ(all[1].firstLine, 4);
    EXPECT_EQ(all[1].lastLine, 6);
    EXPECT_EQ(hexOf(all[1].bytes), "F0 01 02 F7");
    EXPECT_EQ(all[2].firstLine, 7);
    EXPECT_FALSE(all[2].hex);
    EXPECT_EQ(all[3].firstLine, 100);
    EXPECT_EQ(hexOf(all[3].bytes), "F8");

    // A run over the capacity fails as its send fails.
    for (int n = 20; n <= 51; ++n)
        table.setLine(n, hex(std::string(68, '7')));
    EXPECT_THROW(everyLineTelegrams(table), RangeError);
}

TEST(SysExFile, HexRunProblemNamesLineAndColumn)
{
    LineTable table;
    TextLine first = TextLine::fromText("F0 01");
    first.setTag(true);
    TextLine second = TextLine::fromText("   F7 F7");
    second.setTag(true);
    table.setLine(5, first);
    table.setLine(6, second);
    const Bytes run = BuildHexTelegram(table, 5);
    EXPECT_EQ(hexRunProblem(table, 5, run), "Line 6, column 7: F7 ends a SysEx that no F0 began");
    EXPECT_EQ(hexRunProblem(table, 6, BuildHexTelegram(table, 6)),
              "Line 6, column 4: F7 ends a SysEx that no F0 began");
    table.setLine(6, TextLine());
    EXPECT_EQ(hexRunProblem(table, 5, BuildHexTelegram(table, 5)),
              "Line 5, column 1: the SysEx begun here is not ended by an F7");
}

TEST(SysExFile, NumberedNames)
{
    struct Row {
        const char* given;
        std::size_t index, count;
        const char* name;
    };
    const Row rows[] = {
        {"dump.syx", 1, 5, "dump-01.syx"},     {"dir/Dump.SYX", 12, 40, "dir/Dump-12.SYX"},
        {"songs", 3, 9, "songs-03.syx"},       {"a.b/songs", 3, 9, "a.b/songs-03.syx"},
        {"song.mid", 2, 2, "song.mid-02.syx"}, {"all.syx", 7, 100, "all-007.syx"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(numberedSysExName(row.given, row.index, row.count), row.name) << row.given;
}

} // namespace
