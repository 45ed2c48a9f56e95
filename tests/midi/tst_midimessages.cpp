// Framing a run of bytes into the complete MIDI messages that the real back
// ends send one per event, and the problems that make a run unsendable.

#include "CaseNames.h"
#include "midi/MidiMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace korvan;
using korvan::test::RowName;

namespace {

// Messages as upper-case hex, so that a failed comparison shows their bytes.
using Messages = std::vector<std::string>;

// Takes two digits per byte, so "9040" gives 90 and 40. The bound i + 1 leaves out an odd last
// digit, and std::stoi throws when a pair does not begin with a hex digit.
std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A template so that a framed message and a plain byte vector go through the same code. No blanks
// are put between the bytes, to match the way the tables write a message.
template <typename Bytes> std::string toHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

// Puts the framed messages into hex and passes on the result and the offset unchanged. What
// messages held before is dropped, so after a refusal it shows only what the framer itself left
// behind.
MidiResult frame(const std::vector<std::uint8_t>& run, Messages& messages, std::size_t& offset)
{
    std::vector<MidiMessage> framed;
    const MidiResult result = frameMidiMessages(run.data(), run.size(), framed, offset);
    messages.clear();
    for (const MidiMessage& m : framed)
        messages.push_back(toHex(m));
    return result;
}

// run and messages are hex. The messages stand in the order they are delivered, which differs from
// the order in which they begin when a real-time byte falls inside another message.
struct FramingCase {
    std::string name;
    std::string run;
    Messages messages;
};

class FramesCompleteMessages : public testing::TestWithParam<FramingCase> {};

TEST_P(FramesCompleteMessages, OnePerEvent)
{
    const FramingCase& c = GetParam();
    Messages expected;
    // Each expected message is read and written again, so both sides of the comparison have been
    // through the same formatting.
    for (const std::string& m : c.messages)
        expected.push_back(toHex(fromHex(m)));

    Messages got;
    // The offset belongs to a refusal; after a run that frames, this test does not look at it.
    std::size_t offset = 99;
    EXPECT_EQ(frame(fromHex(c.run), got, offset), MidiError::NoError);
    EXPECT_EQ(got, expected);
}

// Running status lets data bytes reuse the last channel status: in 90 40 40 81 41 00 42 00 the
// last two bytes take 81, giving 814200. A real-time byte is delivered at once without disturbing
// the message around it, so 90 40 F8 7F gives F8 first and then 90407F, and in B0 01 07 F8 01 08
// the status B0 still holds after F8.
INSTANTIATE_TEST_SUITE_P(
    MidiMessages, FramesCompleteMessages,
    testing::Values(
        FramingCase{"nothing", "", {}}, FramingCase{"one SysEx", "F07D0102F7", {"F07D0102F7"}},
        FramingCase{"empty SysEx", "F0F7", {"F0F7"}},
        FramingCase{"two SysEx back to back", "F001F7F00203F7", {"F001F7", "F00203F7"}},
        FramingCase{"each channel message size",
                    "804000904064A04010B00107C005D020E00040",
                    {"804000", "904064", "A04010", "B00107", "C005", "D020", "E00040"}},
        FramingCase{"running status expanded", "90407F417F427F", {"90407F", "90417F", "90427F"}},
        FramingCase{"running status of a one-byte message", "C0050607", {"C005", "C006", "C007"}},
        FramingCase{
            "running status survives real-time", "B00107F80108", {"B00107", "F8", "B00108"}},
        FramingCase{"running status replaced by a new one",
                    "9040408141004200",
                    {"904040", "814100", "814200"}},
        FramingCase{"real-time byte inside a note-on", "9040F87F", {"F8", "90407F"}},
        FramingCase{"real-time byte after the status of a note-on", "90FA407F", {"FA", "90407F"}},
        FramingCase{"real-time byte inside a SysEx", "F07D01F802F7", {"F8", "F07D0102F7"}},
        FramingCase{"real-time bytes inside a SysEx keep their order",
                    "F0FE01FC02F7",
                    {"FE", "FC", "F00102F7"}},
        FramingCase{"real-time bytes alone", "F8FAFBFCFEFF", {"F8", "FA", "FB", "FC", "FE", "FF"}},
        FramingCase{"system common messages", "F105F20010F307F6", {"F105", "F20010", "F307", "F6"}},
        FramingCase{"undefined system common bytes are one-byte messages",
                    "F4F5904040",
                    {"F4", "F5", "904040"}},
        FramingCase{
            "undefined real-time bytes inside a message", "B0F901FD07", {"F9", "FD", "B00107"}},
        FramingCase{
            "SysEx then running status needs a new status", "F001F7904040", {"F001F7", "904040"}}),
    RowName());

// offset counts bytes of the run, not hex digits: in "F30102" offset 2 is the byte 02.
struct RefusalCase {
    std::string name;
    std::string run;
    MidiResult code;
    int offset;
    // What the user is told about the byte at the offset.
    std::string problem;
};

class RefusesWhatFormsNoMessage : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesWhatFormsNoMessage, AtTheByteThatFails)
{
    const RefusalCase& c = GetParam();
    const std::vector<std::uint8_t> run = fromHex(c.run);

    Messages got;
    // No row expects 99, so an offset that the framer leaves unset fails the check below.
    std::size_t at = 99;
    EXPECT_EQ(frame(run, got, at), c.code);
    // This must be an ASSERT: the offset has to be right before the byte found there is used to
    // build the problem text.
    ASSERT_EQ(int(at), c.offset);
    // A refusal gives no messages at all, even when complete ones come before the fault: C0 05 90
    // 40 frames C005 first, yet nothing is returned.
    EXPECT_TRUE(got.empty());
    const std::uint8_t value = run.at(std::size_t(c.offset));
    EXPECT_EQ(korvan::framingProblem(c.code, value), c.problem);
}

// A stray data byte or F7 is reported at its own place, but an unfinished message at the place
// where it began. So F0 7D 01 90 40 40 F7 fails at 0, not at the 90 that interrupts it. With
// running status there is no status byte to point at: 90 40 7F 41 fails at 3, its first data byte,
// and the text then names no status. System common bytes end running status, so the 40 after F6 is
// stray.
INSTANTIATE_TEST_SUITE_P(
    MidiMessages, RefusesWhatFormsNoMessage,
    testing::Values(
        RefusalCase{"data byte at the start", "40F001F7", MidiError::DataWithoutStatus, 0,
                    "data byte 40 has no status byte before it"},
        RefusalCase{"stray data byte after a SysEx", "F001F7409040", MidiError::DataWithoutStatus,
                    3, "data byte 40 has no status byte before it"},
        RefusalCase{"system common ends running status", "904040F64040",
                    MidiError::DataWithoutStatus, 4, "data byte 40 has no status byte before it"},
        RefusalCase{"undefined system common ends running status", "904040F540",
                    MidiError::DataWithoutStatus, 4, "data byte 40 has no status byte before it"},
        RefusalCase{"data byte after a song select", "F30102", MidiError::DataWithoutStatus, 2,
                    "data byte 02 has no status byte before it"},
        RefusalCase{"end of exclusive alone", "F7", MidiError::StrayEndOfExclusive, 0,
                    "F7 ends a SysEx that no F0 began"},
        RefusalCase{"end of exclusive twice", "F001F7F7", MidiError::StrayEndOfExclusive, 3,
                    "F7 ends a SysEx that no F0 began"},
        RefusalCase{"SysEx without its end", "904040F07D0102", MidiError::UnterminatedExclusive, 3,
                    "the SysEx begun here is not ended by an F7"},
        RefusalCase{"SysEx ended by a status byte", "F07D01904040F7",
                    MidiError::UnterminatedExclusive, 0,
                    "the SysEx begun here is not ended by an F7"},
        RefusalCase{"SysEx ended by another SysEx", "F001F002F7", MidiError::UnterminatedExclusive,
                    0, "the SysEx begun here is not ended by an F7"},
        RefusalCase{"note-on cut by the end", "C0059040", MidiError::IncompleteMessage, 2,
                    "the message 90 lacks data bytes"},
        RefusalCase{"status byte alone", "B0", MidiError::IncompleteMessage, 0,
                    "the message B0 lacks data bytes"},
        RefusalCase{"note-on cut by the next status", "9040C005", MidiError::IncompleteMessage, 0,
                    "the message 90 lacks data bytes"},
        RefusalCase{"running status cut by the end", "90407F41", MidiError::IncompleteMessage, 3,
                    "the running-status message from here lacks data bytes"},
        RefusalCase{"note-on cut by an end of exclusive", "9040F7", MidiError::IncompleteMessage, 0,
                    "the message 90 lacks data bytes"},
        RefusalCase{"song position cut by a real-time byte and the end", "F200F8",
                    MidiError::IncompleteMessage, 0, "the message F2 lacks data bytes"}),
    RowName());

// Where each message ends in the run: the byte after its last, in the
// order the messages come, rising also where a real-time byte goes first.
TEST(MidiMessages, EachMessageEndsWhereItsLastByteIs)
{
    struct Case {
        const char* run;
        std::vector<std::size_t> ends;
    };
    // In F0 7D 01 F8 02 F7 the F8 is byte 3 and ends at 4, while the SysEx around it ends at 6
    // after its F7. Bytes under running status add two each: 3, 5, 7.
    const Case cases[] = {
        {"F07D0102F7904040", {5, 8}},
        {"90407F417F427F", {3, 5, 7}}, // running status: two bytes each
        {"F07D01F802F7", {4, 6}},      // the clock byte first, at its place
        {"9040F87F", {3, 4}},          // inside a note-on
        {"F8FAC005", {1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const std::vector<std::uint8_t> run = fromHex(c.run);
        std::vector<MidiMessage> messages;
        // The entry already there would remain in front of the real ends if the call only
        // appended.
        std::vector<std::size_t> ends{99};
        std::size_t offset = 0;
        ASSERT_EQ(frameMidiMessages(run.data(), run.size(), messages, offset, &ends),
                  MidiError::NoError);
        EXPECT_EQ(ends, c.ends);
        // The two vectors run in parallel: entry i of ends belongs to message i.
        EXPECT_EQ(ends.size(), messages.size());
    }
    // A refused run gives no ends.
    const std::uint8_t bad[] = {0x90, 0x40, 0x40, 0x80};
    std::vector<MidiMessage> messages;
    std::vector<std::size_t> ends{1};
    std::size_t offset = 0;
    EXPECT_EQ(frameMidiMessages(bad, sizeof bad, messages, offset, &ends),
              MidiError::IncompleteMessage);
    EXPECT_TRUE(ends.empty());
}

TEST(MidiMessages, RefusalForgetsEarlierMessages)
{
    // A vector that held messages from an earlier run is emptied both when
    // the run frames and when it is refused.
    std::vector<MidiMessage> messages{{0x90, 0x40, 0x40}};
    std::size_t offset = 0;
    const std::uint8_t good[] = {0xC0, 0x05};
    EXPECT_EQ(frameMidiMessages(good, sizeof good, messages, offset), MidiError::NoError);
    EXPECT_EQ(messages.size(), std::size_t(1));
    // C0 05 is complete and the 80 at offset 2 lacks its data, so the offset points past a good
    // message that is nonetheless thrown away.
    const std::uint8_t bad[] = {0xC0, 0x05, 0x80};
    EXPECT_EQ(frameMidiMessages(bad, sizeof bad, messages, offset), MidiError::IncompleteMessage);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(offset, std::size_t(2));
}

} // namespace
