// Compares two MIDI byte streams as the messages they carry, so that two
// valid ways of writing the same messages compare equal: running status
// written out or left out, and a real-time byte (F8 to FF) inside another
// message taken as the message it is, at the place where it stands. A stream
// that is not valid MIDI (a data byte without status, a message cut short, a
// SysEx broken off by another status byte) is reported with the offset.
//
// usage: alsavm_midi_compare EXPECTED GOT
// Exit status 0 when both carry the same messages, 1 when they differ or GOT
// is not valid MIDI, 2 when EXPECTED is not valid MIDI or a file is unreadable.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Parsed {
    std::vector<Bytes> messages;
    std::string error; // empty when the stream is valid MIDI
};

std::size_t dataBytes(std::uint8_t status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

Parsed parse(const Bytes& stream)
{
    Parsed out;
    Bytes current;
    std::uint8_t running = 0;
    auto fail = [&](std::size_t at, const char* what) {
        out.error = std::string(what) + " at byte " + std::to_string(at);
        return out;
    };
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        if (b >= 0xF8) {
            if (b == 0xF9 || b == 0xFD)
                return fail(i, "undefined real-time byte");
            out.messages.push_back({b});
            continue;
        }
        if (!current.empty() && current.front() == 0xF0) {
            if (b >= 0x80 && b != 0xF7)
                return fail(i, "SysEx broken off by a status byte");
            current.push_back(b);
            if (b == 0xF7) {
                out.messages.push_back(current);
                current.clear();
            }
            continue;
        }
        if (b >= 0x80) {
            if (!current.empty())
                return fail(i, "message cut short by a status byte");
            if (b == 0xF7)
                return fail(i, "F7 without SysEx");
            if (b == 0xF4 || b == 0xF5)
                return fail(i, "undefined status byte");
            current = {b};
            running = b < 0xF0 ? b : 0;
        } else if (current.empty()) {
            if (!running)
                return fail(i, "data byte without status");
            current = {running, b};
        } else {
            current.push_back(b);
        }
        if (current.front() != 0xF0 && current.size() == 1 + dataBytes(current.front())) {
            out.messages.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        return fail(stream.size(), "stream ends inside a message");
    return out;
}

std::optional<Bytes> readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return Bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string hex(const Bytes& message)
{
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (i == 12 && message.size() > 16) {
            text += " ... (" + std::to_string(message.size()) + " bytes)";
            break;
        }
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", message[i]);
        text += pair;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: alsavm_midi_compare EXPECTED GOT\n", stderr);
        return 2;
    }
    const std::optional<Bytes> expectedBytes = readFile(argv[1]);
    const std::optional<Bytes> gotBytes = readFile(argv[2]);
    if (!expectedBytes || !gotBytes) {
        std::fputs("alsavm_midi_compare: cannot read the streams\n", stderr);
        return 2;
    }
    const Parsed expected = parse(*expectedBytes);
    if (!expected.error.empty()) {
        std::fprintf(stderr, "alsavm_midi_compare: %s: %s\n", argv[1], expected.error.c_str());
        return 2;
    }
    const Parsed got = parse(*gotBytes);
    if (!got.error.empty()) {
        std::printf("not valid MIDI: %s\n", got.error.c_str());
        return 1;
    }
    const std::size_t common = std::min(expected.messages.size(), got.messages.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (expected.messages[i] != got.messages[i]) {
            std::printf("message %zu differs: expected %s, got %s\n", i + 1,
                        hex(expected.messages[i]).c_str(), hex(got.messages[i]).c_str());
            return 1;
        }
    }
    if (expected.messages.size() != got.messages.size()) {
        std::printf("expected %zu messages, got %zu\n", expected.messages.size(),
                    got.messages.size());
        return 1;
    }
    std::printf("%zu messages alike (%zu bytes sent, %zu bytes arrived)\n", got.messages.size(),
                expectedBytes->size(), gotBytes->size());
    return 0;
}
