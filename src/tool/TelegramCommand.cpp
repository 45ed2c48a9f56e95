#include "linefile/AtomicFile.h"
#include "tool/Commands.h"
#include "tool/StandardOutput.h"
#include "tool/TelegramFromFile.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace korvan {

namespace {

constexpr std::string_view Operands[] = {"FILE", "LINE"};
constexpr OptionSyntax Options[] = {{"output", "o", "a file name"}};

int run(const ParsedArguments& arguments, const ToolContext& context);

const ToolCommand Telegram{
    {"telegram", Operands, Options},
    "usage: korvan-tool telegram FILE LINE [-o OUT]\n"
    "  LINE is a line number from 1 to 100\n",
    run,
};

int run(const ParsedArguments& arguments, const ToolContext&)
{
    const std::string& file = arguments.operands[0];
    const std::string& lineText = arguments.operands[1];
    const std::optional<int> line = parseLineArgument(lineText);
    if (!line)
        return usageError(Telegram, "LINE must be a number from 1 to 100, not '" + lineText + "'");
    const std::optional<std::string> out = arguments.value("output");

    // "-", and the names of standard output, write standard output, as a
    // shell redirect to them would.
    const bool toStandardOutput = out && (*out == "-" || *out == "/dev/stdout" ||
                                          *out == "/dev/fd/1" || *out == "/proc/self/fd/1");
    // Checked before anything is read or written: the telegram would
    // replace the line file it came from.
    if (out && !toStandardOutput &&
        (file == "-" ? isStandardInputFile(*out) : isSameFile(file, *out)))
        return usageError(Telegram,
                          "OUT '" + printableName(*out) + "' is the line file FILE itself");
    // So is standard output that a shell opened on it (`>> FILE`).
    if ((!out || toStandardOutput) &&
        (file == "-" ? standardInputIsStandardOutput() : isStandardOutputFile(file)))
        return usageError(Telegram, (out ? "OUT '" + printableName(*out) + "', standard output,"
                                         : "standard output") +
                                        std::string(" is the line file FILE itself"));

    const FileTelegram telegram = buildTelegramFromFile(file, *line);
    if (telegram.exitCode != ExitOk) {
        printStandardError("korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    if (telegram.bytes.empty())
        std::fputs("nothing to send\n", stderr);

    const std::string_view bytes(reinterpret_cast<const char*>(telegram.bytes.data()),
                                 telegram.bytes.size());
    if (out && !toStandardOutput) {
        const AtomicWriteResult written = writeFileAtomically(*out, bytes);
        if (!written.ok()) {
            printStandardError("korvan-tool: %s: %s\n", printableName(*out).c_str(),
                               describeWriteFailure(written).c_str());
            return ExitFileUnreadable;
        }
    } else {
        // A failure is said, and turns the exit status, once the command is done.
        writeStandardOutput(bytes);
    }
    return ExitOk;
}

} // namespace

const ToolCommand& telegramCommand()
{
    return Telegram;
}

} // namespace korvan
