// Any table gives a hex run within the buffer or a range error, and any line
// gives a framed 96-byte text telegram with clean inner bytes.
#include "lines/LineEditor.h"
#include "lines/RangeError.h"
#include "telegram/Telegram.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int first = 1 + data[0] % MaxLines;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    LineTable table;
    for (int n = first; n <= MaxLines && !rest.empty(); ++n) {
        table.setLine(n, TextLine::fromText(rest.substr(0, LineWidth)));
        rest.remove_prefix(std::min<std::size_t>(rest.size(), LineWidth));
    }

    try {
        if (BuildHexTelegram(table, first).size() > TelegramCapacity)
            std::abort();
    } catch (const RangeError&) {
    }

    const TextTelegram t = BuildTextTelegram(table.line(first));
    if (t.front() != 0xF0 || t.back() != 0xF7)
        std::abort();
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i] >= 0x80)
            std::abort();
    return 0;
}
