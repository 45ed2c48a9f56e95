/*
 * Splits a byte run into messages in a single pass and puts framing errors into words. The loop
 * collects one message in `current`, which is empty exactly when none is open, while `wanted`
 * counts the data bytes still due and `running` keeps the last channel status. Finished messages
 * leave through `complete`, and every problem leaves through `fail`, so a caller gets either the
 * whole run or nothing. After an error, the byte at `offset` is what framingProblem expects as its
 * value.
 */
#include "midi/MidiMessages.h"

namespace korvan {

namespace {

constexpr std::uint8_t SysExStart = 0xF0;
constexpr std::uint8_t SysExEnd = 0xF7;

bool isStatus(std::uint8_t b)
{
    return b >= 0x80;
}

bool isRealTime(std::uint8_t b)
{
    return b >= 0xF8;
}

// Data bytes that follow `status` in one message (not for F0 and F7).
std::size_t dataLength(std::uint8_t status)
{
    // The high nibble settles channel messages; system messages share the nibble F and need the
    // whole byte, so they go on to the second switch.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        break;
    default:
        return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default: // F6 and the undefined F4, F5
        return 0;
    }
}

} // namespace

MidiResult frameMidiMessages(const std::uint8_t* data, std::size_t length,
                             std::vector<MidiMessage>& messages, std::size_t& offset,
                             std::vector<std::size_t>* ends)
{
    messages.clear();
    offset = 0;
    if (ends)
        ends->clear();
    // Discards the messages already framed too, so that no part of a faulty run can be sent by
    // mistake.
    auto fail = [&](MidiResult code, std::size_t at) {
        messages.clear();
        if (ends)
            ends->clear();
        offset = at;
        return code;
    };
    // Each message is complete at the byte `i` that it ends with.
    auto complete = [&](MidiMessage&& message, std::size_t i) {
        messages.push_back(std::move(message));
        if (ends)
            ends->push_back(i + 1);
    };

    MidiMessage current;      // the message being collected
    std::size_t start = 0;    // where `current` began in the run
    std::uint8_t running = 0; // channel status that data bytes may continue
    std::size_t wanted = 0;   // data bytes `current` still needs

    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        // Tested before anything else, so `current`, `wanted` and `running` stay untouched: 90 3C
        // F8 40 gives F8 with end 3, then 90 3C 40 with end 4.
        if (isRealTime(b)) {
            complete({b}, i);
            continue;
        }
        const bool inSysEx = !current.empty() && current.front() == SysExStart;
        if (inSysEx) {
            if (isStatus(b) && b != SysExEnd)
                return fail(MidiError::UnterminatedExclusive, start);
            current.push_back(b);
            if (b == SysExEnd) {
                complete(std::move(current), i);
                // A moved-from vector has no guaranteed content, and the loop relies on empty() to
                // know that no message is open.
                current.clear();
            }
            continue;
        }
        if (isStatus(b)) {
            // Comes before the F7 test, so an F7 after 90 3C is reported as an incomplete message
            // at the 90.
            if (!current.empty())
                return fail(MidiError::IncompleteMessage, start);
            if (b == SysExEnd)
                return fail(MidiError::StrayEndOfExclusive, i);
            current = {b};
            start = i;
            // System messages end running status; channel messages set it.
            running = b < 0xF0 ? b : 0;
            // A SysEx has no fixed length, so its count stays 0 and the completion test below has
            // to exclude it by its first byte.
            wanted = b == SysExStart ? 0 : dataLength(b);
        } else if (current.empty()) {
            if (!running)
                return fail(MidiError::DataWithoutStatus, i);
            // The remembered status is put in front, and this byte already counts as the first
            // data byte. In 90 3C 40 3E 40 the second message becomes 90 3E 40, with `start` at 3,
            // the data byte, since the run holds no status there.
            current = {running, b};
            start = i;
            wanted = dataLength(running) - 1;
        } else {
            current.push_back(b);
            --wanted;
        }
        // Reached after a status byte as well as a data byte, so F6 alone, or one data byte under
        // running status C0, completes in the same step.
        if (wanted == 0 && current.front() != SysExStart) {
            complete(std::move(current), i);
            current.clear();
        }
    }
    // The run ended inside a message; the offset points to where that message began, not to the
    // end of the run.
    if (!current.empty()) {
        return fail(current.front() == SysExStart ? MidiError::UnterminatedExclusive
                                                  : MidiError::IncompleteMessage,
                    start);
    }
    return MidiError::NoError;
}

std::string framingProblem(MidiResult result, std::uint8_t value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const std::string hex{Digits[value >> 4], Digits[value & 0x0F]};
    switch (result) {
    case MidiError::DataWithoutStatus:
        return "data byte " + hex + " has no status byte before it";
    case MidiError::StrayEndOfExclusive:
        return "F7 ends a SysEx that no F0 began";
    case MidiError::UnterminatedExclusive:
        return "the SysEx begun here is not ended by an F7";
    case MidiError::IncompleteMessage:
        // A message under running status starts with a data byte.
        return value >= 0x80 ? "the message " + hex + " lacks data bytes"
                             : "the running-status message from here lacks data bytes";
    default:
        return "the bytes here form no complete MIDI message";
    }
}

} // namespace korvan
