// Any byte stream loads as at most 100 lines of exactly 72 columns, and a
// table saved and read back gives the same lines.
#include "linefile/LineFile.h"
#include "lines/LineEditor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!stream)
        return 0;
    const LineFileReadResult read = readLineStream(stream);
    std::fclose(stream);
    if (read.lines.size() > static_cast<std::size_t>(MaxLines) || read.readError != 0)
        std::abort();

    LineTable table;
    int n = 0;
    for (const TextLine& line : read.lines) {
        // CR and 0x1A structure the file; a saved line cannot carry them.
        if (line.text().find_first_of("\r\x1A") != std::string_view::npos)
            return 0;
        table.setLine(++n, line);
    }
    std::string saved = formatLineFile(table, n);
    std::FILE* again = ::fmemopen(saved.data(), saved.size(), "rb");
    if (!again)
        return 0;
    const LineFileReadResult back = readLineStream(again);
    std::fclose(again);
    if (back.lines != read.lines)
        std::abort();
    return 0;
}
