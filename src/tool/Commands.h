#pragma once

#include "tool/CommandLine.h"

#ifdef _WIN32
#include "midihost/winmm/WinmmApi.h"
#else
#include "midihost/PortBackend.h"
#endif

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace korvan {

// Exit statuses of korvan-tool.
enum ToolExit {
    ExitOk = 0,
    ExitUsage = 1,
    ExitFindings = 1,       // `check` found errors or warnings
    ExitFileUnreadable = 2, // FILE cannot be read, OUT or standard output cannot be written
    ExitOverCapacity = 3,
    ExitPortFailure = 4,
};

// What the commands take from the machine: the MIDI back ends that the port
// commands list and send through (tests give scripted ones); on Windows the
// winmm calls.
struct ToolContext {
#ifdef _WIN32
    std::function<std::unique_ptr<WinmmApi>()> winmm;
#else
    std::function<std::vector<std::unique_ptr<PortBackend>>()> midiBackends;
#endif
};

// A korvan-tool command: what its arguments are, its usage text and what
// runs it once they have been parsed; `run` returns the exit status.
struct ToolCommand {
    CommandSyntax syntax;
    std::string_view usage;
    int (*run)(const ParsedArguments& arguments, const ToolContext& context);
};

const ToolCommand& telegramCommand();
const ToolCommand& portsCommand();
const ToolCommand& sendCommand();
const ToolCommand& checkCommand();
const ToolCommand& importSyxCommand();

// Prints "korvan-tool COMMAND: what" and the command's usage to standard
// error; returns ExitUsage.
int usageError(const ToolCommand& command, std::string_view what);

} // namespace korvan
