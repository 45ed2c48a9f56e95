#pragma once

#include "lines/LineTable.h"
#include "telegram/Telegram.h"
#include "tool/Commands.h"

#include <optional>
#include <string>
#include <vector>

namespace korvan {

struct FileTelegram {
    int exitCode = ExitOk;
    std::string error; // what to print on standard error when exitCode != 0
    std::vector<Byte> bytes;
};

struct FileLines {
    int exitCode = ExitOk;
    std::string error;           // as FileTelegram's
    bool missing = false;        // with the error: no file of that name exists
    std::vector<TextLine> lines; // as read: at most 100
    LineTable table;             // the same lines, as lines 1 upward
};

// Loads the line file `path` (standard input for "-") as the editor's load
// does; a file that cannot be read or that a cut-off save left damaged is
// an error.
FileLines readLinesFromFile(const std::string& path);

// Loads `path` (standard input for "-") as the editor's load does, makes `lineNumber` (1..100) the
// active line, stores it from its own view and builds the telegram that the
// send command would build: the text telegram, or the hex run from that line.
FileTelegram buildTelegramFromFile(const std::string& path, int lineNumber);

// Reads a LINE argument: a decimal 1..100, or nothing.
std::optional<int> parseLineArgument(const std::string& text);

} // namespace korvan
