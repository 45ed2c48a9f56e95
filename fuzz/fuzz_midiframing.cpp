// MIDI message framing checked against a plain restatement of its rules:
// the same messages in the same order, or the same error at the same
// offset, for any run of bytes.
//
// The first input byte picks how the rest is read: as it is, or with
// status bytes made rarer (a byte from C0 up becomes a status byte, any
// other a data byte), so that runs of whole messages are common.
#include "midi/MidiMessages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace korvan;

namespace {

struct Framing {
    MidiResult code = MidiError::NoError;
    std::vector<MidiMessage> messages;
    std::size_t offset = 0; // meaningful with an error only
};

bool isRealTime(std::uint8_t b)
{
    return b >= 0xF8;
}

// Data bytes after a status byte other than F0 and F7.
std::size_t dataBytesAfter(std::uint8_t status)
{
    if (status < 0xF0) {
        const std::uint8_t kind = status >> 4;
        return kind == 0xC || kind == 0xD ? 1 : 2;
    }
    if (status == 0xF2)
        return 2;
    if (status == 0xF1 || status == 0xF3)
        return 1;
    return 0; // F4, F5, F6
}

// The rules, byte by byte:
// - F8..FF is a message of its own at once, wherever it stands.
// - F0 opens a SysEx that takes data bytes until F7 closes it; any other
//   non-real-time status byte there leaves it unterminated (offset of F0).
// - A status byte while a message waits for data bytes leaves that message
//   incomplete (offset of its first byte); F7 with nothing open is stray.
// - A channel status sets running status; any system status (F0..F7)
//   clears it. A data byte with no message open starts a new message under
//   running status, or has no status at all.
// - At the end, an open message is unterminated (SysEx) or incomplete.
Framing restated(const std::uint8_t* data, std::size_t length)
{
    Framing f;
    MidiMessage open;
    std::size_t openAt = 0;
    bool inSysEx = false;
    std::size_t missing = 0;
    std::uint8_t running = 0;
    const auto fail = [&](MidiResult code, std::size_t at) { return Framing{code, {}, at}; };
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        if (isRealTime(b)) {
            f.messages.push_back({b});
        } else if (inSysEx) {
            if (b >= 0x80 && b != 0xF7)
                return fail(MidiError::UnterminatedExclusive, openAt);
            open.push_back(b);
            if (b == 0xF7) {
                f.messages.push_back(open);
                open.clear();
                inSysEx = false;
            }
        } else if (b >= 0x80) {
            if (!open.empty())
                return fail(MidiError::IncompleteMessage, openAt);
            if (b == 0xF7)
                return fail(MidiError::StrayEndOfExclusive, i);
            running = b < 0xF0 ? b : 0;
            open = {b};
            openAt = i;
            inSysEx = b == 0xF0;
            missing = inSysEx ? 0 : dataBytesAfter(b);
            if (!inSysEx && missing == 0) {
                f.messages.push_back(open);
                open.clear();
            }
        } else {
            if (open.empty()) {
                if (running == 0)
                    return fail(MidiError::DataWithoutStatus, i);
                open = {running};
                openAt = i;
                missing = dataBytesAfter(running);
            }
            open.push_back(b);
            if (--missing == 0) {
                f.messages.push_back(open);
                open.clear();
            }
        }
    }
    if (!open.empty())
        return fail(inSysEx ? MidiError::UnterminatedExclusive : MidiError::IncompleteMessage,
                    openAt);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        for (std::uint8_t& b : bytes)
            b = b >= 0xC0 ? static_cast<std::uint8_t>(0x80 | (b & 0x7F))
                          : static_cast<std::uint8_t>(b & 0x7F);
    }
    std::vector<MidiMessage> messages{{0x42}}; // whatever was there is replaced
    std::size_t offset = 12345;
    const MidiResult code = frameMidiMessages(bytes.data(), bytes.size(), messages, offset);
    const Framing want = restated(bytes.data(), bytes.size());
    if (code != want.code || messages != want.messages)
        std::abort();
    if (code != MidiError::NoError && offset != want.offset)
        std::abort();
    return 0;
}
