/*
 * Reads a line file, or standard input, into a table and builds the telegram for one line of it.
 * buildTelegramFromFile starts from readLinesFromFile and passes its failure on unchanged, then
 * lets an editor and its view do the work. Failures come back as an exit code and a text to print,
 * and nothing is printed here.
 */
#include "tool/TelegramFromFile.h"

#include "linefile/AtomicFile.h"
#include "linefile/LineFile.h"
#include "lines/LineEditor.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"
#include "send/SendTelegram.h"
#include "tool/StandardOutput.h"

#include <cerrno>
#include <cstring>

namespace korvan {

std::optional<int> parseLineArgument(const std::string& text)
{
    // Three characters keep value at 999 at most, so it cannot overflow; "007" gives 7, while "0"
    // and "101" fail the range test.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > MaxLines)
        return std::nullopt;
    return value;
}

FileLines readLinesFromFile(const std::string& path)
{
    FileLines result;
    // "-" is standard input, read as a stream; a path is opened only when it
    // names a regular file.
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : printableName(path);
    const LineFileReadResult file = standardInput ? readLineStream(stdin) : readLineFile(path);
    // An error in opening takes precedence over one in reading.
    const int error = file.openError != 0 ? file.openError : file.readError;
    if (error != 0) {
        result.exitCode = ExitFileUnreadable;
        result.error = name + ": " + lineFileErrorText(error);
#ifdef _WIN32
        result.missing = file.openError == 2 || file.openError == 3; // not found, path not found
#else
        result.missing = file.openError == ENOENT;
#endif
        return result;
    }
    if (!file.damagedKeptCopy.empty()) {
        result.exitCode = ExitFileUnreadable;
        result.error =
            name + ": " + damagedFileText(printableName(file.damagedKeptCopy), file.interruptedAt);
        return result;
    }
    result.lines = file.lines;
    for (std::size_t i = 0; i < file.lines.size() && i < std::size_t(MaxLines); ++i)
        result.table.setLine(int(i) + 1, file.lines[i]);
    return result;
}

FileTelegram buildTelegramFromFile(const std::string& path, int lineNumber)
{
    FileTelegram result;
    const FileLines file = readLinesFromFile(path);
    if (file.exitCode != ExitOk) {
        result.exitCode = file.exitCode;
        result.error = file.error;
        return result;
    }
    MemoryEntryView view;
    LineEditor editor(view);
    view.attach(&editor);
    editor.loadLines(file.lines, lineNumber);
    try {
        // If this throws, bytes is never assigned and stays empty beside the error.
        result.bytes = storeAndBuildTelegram(editor, view.hexState());
    } catch (const RangeError& e) {
        result.exitCode = ExitOverCapacity;
        result.error = e.what();
    }
    return result;
}

} // namespace korvan
