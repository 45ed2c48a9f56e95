// Telegrams over a random table. The hex run from a random active line is
// checked against the tests' reference model (tests/support: pairs of the 23
// digits in columns 1..69 of each line of the run, at most 1024 bytes, else
// a range error); the text telegram of that line must be framed, 96 bytes
// long, with clean inner bytes that unpack to the line's payload, and equal
// the model's.
#include "ReferenceTelegram.h"
#include "lines/LineTable.h"
#include "lines/RangeError.h"
#include "telegram/Telegram.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace korvan;

namespace {

// Bytes that make a line: mostly hex digits and blanks, so that runs of
// pairs are common, and now and then any byte at all.
char lineByte(std::uint8_t b)
{
    static constexpr char Common[] = "0123456789ABCDEFabcdef:;<=>?@  ";
    if (b < 224)
        return Common[b % (sizeof Common - 1)];
    return static_cast<char>(b);
}

void checkTextTelegram(const TextLine& line)
{
    const TextTelegram t = BuildTextTelegram(line);
    if (t.front() != 0xF0 || t.back() != 0xF7)
        std::abort();
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i] >= 0x80)
            std::abort();
    // Groups of a high-bits byte and up to seven low parts, from byte 11.
    std::string payload;
    std::size_t i = 11;
    while (payload.size() < 73) {
        const std::size_t count = std::min<std::size_t>(7, 73 - payload.size());
        const Byte high = t[i];
        for (std::size_t k = 0; k < count; ++k)
            payload.push_back(static_cast<char>(t[i + 1 + k] | (((high >> k) & 1) << 7)));
        i += 1 + count;
    }
    const std::string_view text = line.text();
    const std::string want = std::string("\x01") + std::string(text.substr(0, 34)) + "  " +
                             std::string(text.substr(34, 35)) + " ";
    if (payload != want || i != 95)
        std::abort();
    if (t != test::referenceTextTelegram(line))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int first = 1 + data[0] % MaxLines;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    LineTable table;
    // Each line: one byte that chooses its tag, then up to 69 columns.
    for (int n = 1; n <= MaxLines && !rest.empty(); ++n) {
        const bool hex = (rest.front() & 1) != 0;
        rest.remove_prefix(1);
        std::string text;
        for (std::size_t k = 0; k < 69 && k < rest.size(); ++k)
            text.push_back(lineByte(static_cast<std::uint8_t>(rest[k])));
        rest.remove_prefix(std::min<std::size_t>(rest.size(), 69));
        TextLine line = TextLine::fromText(text);
        line.setTag(hex);
        table.setLine(n, line);
    }

    const std::optional<std::vector<Byte>> want = test::referenceHexTelegram(table, first);
    try {
        const std::vector<Byte> run = BuildHexTelegram(table, first);
        if (!want || run != *want)
            std::abort();
    } catch (const RangeError&) {
        if (want)
            std::abort();
    }
    checkTextTelegram(table.line(first));
    return 0;
}
