// korvan-tool check on any bytes: its findings come sorted by place, each
// at a place the file has, and its two errors about hex runs agree with
// what sending would meet on the same bytes: "over capacity" exactly when
// the hex builder refuses the run, "no complete message" exactly when the
// run's bytes do not frame as MIDI messages (and only then), and an empty
// run warned about exactly when the builder gives no bytes.
#include "linefile/LineFile.h"
#include "lines/LineTable.h"
#include "lines/RangeError.h"
#include "midi/MidiMessages.h"
#include "telegram/Telegram.h"
#include "tool/LineFileCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace korvan;

namespace {

// The length in bytes of each line of the file as a load splits it, all
// lines counted, also those past the 100th: CR ends a line, an LF right
// after a CR belongs to that line end, 0x1A ends the file.
std::vector<std::int64_t> lineLengths(std::string_view file)
{
    std::vector<std::int64_t> lengths;
    std::int64_t length = 0;
    bool inLine = false;
    for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
        if (file[i] == '\r') {
            lengths.push_back(length);
            length = 0;
            inLine = false;
            if (i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
        } else {
            ++length;
            inLine = true;
        }
    }
    if (inLine)
        lengths.push_back(length);
    return lengths;
}

// By how the message ends: a finding may quote the file's own bytes, which
// can hold any of these words, but its own text always comes last.
bool says(const Finding& f, std::string_view words)
{
    return std::string_view(f.message).ends_with(words);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!stream)
        return 0;
    const LineFileCheck check = checkLineStream(stream);
    std::fclose(stream);
    if (check.readError != 0)
        std::abort();

    // Sorted, and in range: a 0x1A may stand one line past the last.
    const std::vector<std::int64_t> lengths = lineLengths(file);
    const auto lineCount = static_cast<std::int64_t>(lengths.size());
    for (std::size_t i = 0; i < check.findings.size(); ++i) {
        const Finding& f = check.findings[i];
        if (i > 0) {
            const Finding& before = check.findings[i - 1];
            if (f.line < before.line || (f.line == before.line && f.column < before.column))
                std::abort();
        }
        if (f.line < 1 || f.line > lineCount + 1 || f.column < 1)
            std::abort();
        const std::int64_t length = f.line <= lineCount ? lengths[f.line - 1] : 0;
        if (f.column > std::max<std::int64_t>(length + 1, LineWidth))
            std::abort();
    }

    // The hex runs of the loaded lines, each judged as sending it would.
    std::FILE* again = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!again)
        return 0;
    const LineFileReadResult loaded = readLineStream(again);
    std::fclose(again);
    LineTable table;
    const int count = static_cast<int>(loaded.lines.size());
    for (int n = 1; n <= count; ++n)
        table.setLine(n, loaded.lines[static_cast<std::size_t>(n - 1)]);

    std::size_t runErrors = 0;
    for (int first = 1; first <= count; ++first) {
        if (!table.line(first).isHex() || (first > 1 && table.line(first - 1).isHex()))
            continue;
        int last = first;
        while (last < count && table.line(last + 1).isHex())
            ++last;
        std::size_t overCapacity = 0;
        std::size_t unframed = 0;
        std::size_t empty = 0;
        for (const Finding& f : check.findings) {
            if (f.line < first || f.line > last)
                continue;
            overCapacity += f.severity == Severity::Error && says(f, "so sending the run fails");
            unframed +=
                f.severity == Severity::Error && says(f, "the MIDI port refuses the whole run");
            empty += f.severity == Severity::Warning &&
                     says(f, "holds no hex pair: sending it sends nothing");
        }
        std::vector<Byte> bytes;
        bool refused = false;
        try {
            bytes = BuildHexTelegram(table, first);
        } catch (const RangeError&) {
            refused = true;
        }
        bool framed = true;
        if (!refused && !bytes.empty()) {
            std::vector<MidiMessage> messages;
            std::size_t offset = 0;
            framed = frameMidiMessages(bytes.data(), bytes.size(), messages, offset) ==
                     MidiError::NoError;
        }
        if (overCapacity != (refused ? 1u : 0u) || unframed != (framed ? 0u : 1u) ||
            empty != (!refused && bytes.empty() ? 1u : 0u))
            std::abort();
        runErrors += overCapacity + unframed;
    }
    // No other finding is an error.
    if (static_cast<std::size_t>(
            std::count_if(check.findings.begin(), check.findings.end(), [](const Finding& f) {
                return f.severity == Severity::Error;
            })) != runErrors)
        std::abort();
    return 0;
}
