#pragma once

#include "telegram/Telegram.h"

#include <optional>
#include <string>
#include <vector>

namespace korvan {

// Exit codes of korvan-tool.
enum ToolExit {
    ExitOk = 0,
    ExitUsage = 1,
    ExitFileUnreadable = 2,
    ExitOverCapacity = 3,
    ExitPortFailure = 4,
};

struct FileTelegram {
    int exitCode = ExitOk;
    std::string error; // what to print on standard error when exitCode != 0
    std::vector<Byte> bytes;
};

// Loads `path` as the editor's load does, makes `lineNumber` (1..100) the
// active line, stores it from its own view and builds the telegram that the
// send command would build: the text telegram, or the hex run from that line.
FileTelegram BuildTelegramFromFile(const std::string& path, int lineNumber);

// Reads a LINE argument: a decimal 1..100, or nothing.
std::optional<int> ParseLineArgument(const std::string& text);

} // namespace korvan
