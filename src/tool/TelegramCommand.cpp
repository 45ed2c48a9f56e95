/*
 * Turns one line of a line file, or every line, into SysEx bytes and puts them in a file or on
 * standard output. run() checks the arguments first, and without --each also that the output is
 * not the input file, before any content is read. It then either builds a single telegram through
 * buildTelegramFromFile or hands over to runEveryLine, which checks the numbered names itself.
 * Exit codes from reading are passed on as they come, while a failed file write gives
 * ExitFileUnreadable.
 */
#include "linefile/AtomicFile.h"
#include "tool/Commands.h"
#include "tool/StandardOutput.h"
#include "tool/TelegramFromFile.h"

#include "lines/RangeError.h"
#include "send/SysExFile.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace korvan {

namespace {

constexpr std::string_view Operands[] = {"FILE", "LINE"};
constexpr OptionSyntax Options[] = {{"output", "o", "a file name"}, {"each", "", ""}};

// Declared ahead because Telegram holds run, and run needs Telegram for its usage errors.
int run(const ParsedArguments& arguments, const ToolContext& context);

const ToolCommand Telegram{
    {"telegram", Operands, Options},
    "usage: korvan-tool telegram FILE LINE [-o OUT]\n"
    "       korvan-tool telegram FILE all [-o OUT | --each -o OUT]\n"
    "  LINE is a line number from 1 to 100, or all for every line: each text\n"
    "  line and each hex run once, blank lines left out; --each writes one\n"
    "  file per line, OUT-01.syx, OUT-02.syx ...\n",
    run,
};

// Writes `bytes` to `out`, replaced atomically; false, said, when it fails.
bool writeOut(const std::string& out, const std::vector<Byte>& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const AtomicWriteResult written = writeFileAtomically(out, text);
    if (written.ok())
        return true;
    printStandardError("korvan-tool: %s: %s\n", printableName(out).c_str(),
                       describeWriteFailure(written).c_str());
    return false;
}

// Every line of FILE, as everyLineTelegrams takes them: one after the other
// into one file (or standard output), or with --each one file per line.
int runEveryLine(const std::string& file, const std::optional<std::string>& out, bool each)
{
    const FileLines lines = readLinesFromFile(file);
    if (lines.exitCode != ExitOk) {
        printStandardError("korvan-tool: %s\n", lines.error.c_str());
        return lines.exitCode;
    }
    std::vector<LineTelegram> telegrams;
    try {
        // A RangeError from here comes before anything is written, so it leaves OUT as it was.
        telegrams = everyLineTelegrams(lines.table);
    } catch (const RangeError& e) {
        printStandardError("korvan-tool: %s\n", e.what());
        return ExitOverCapacity;
    }
    // Having no telegrams is not an error: without --each an empty result is still written, and
    // with it both loops below do nothing.
    if (telegrams.empty())
        std::fputs("nothing to send\n", stderr);
    if (!each) {
        std::vector<Byte> all;
        for (const LineTelegram& t : telegrams)
            all.insert(all.end(), t.bytes.begin(), t.bytes.end());
        if (out)
            return writeOut(*out, all) ? ExitOk : ExitFileUnreadable;
        // The result can be dropped: noteResult keeps the first failure, and finishStandardOutput
        // reports it.
        writeStandardOutput(
            std::string_view(reinterpret_cast<const char*>(all.data()), all.size()));
        return ExitOk;
    }
    // Every name is checked before the first file is written.
    for (std::size_t i = 0; i < telegrams.size(); ++i) {
        // out holds a value here, because run() refuses --each without a file name. The write loop
        // below passes the same index and count, so it gets the names checked here.
        const std::string name = numberedSysExName(*out, i + 1, telegrams.size());
        if (file == "-" ? isStandardInputFile(name) : isSameFile(file, name))
            return usageError(Telegram,
                              "OUT '" + printableName(name) + "' is the line file FILE itself");
    }
    for (std::size_t i = 0; i < telegrams.size(); ++i) {
        const LineTelegram& t = telegrams[i];
        const std::string name = numberedSysExName(*out, i + 1, telegrams.size());
        // The first failure ends the run; files written for earlier telegrams stay.
        if (!writeOut(name, t.bytes))
            return ExitFileUnreadable;
        const std::string lines =
            t.firstLine == t.lastLine
                ? "line " + std::to_string(t.firstLine)
                : "lines " + std::to_string(t.firstLine) + " to " + std::to_string(t.lastLine);
        printStandardOutput("%s: %s, %zu bytes\n", printableName(name).c_str(), lines.c_str(),
                            t.bytes.size());
    }
    return ExitOk;
}

int run(const ParsedArguments& arguments, const ToolContext&)
{
    const std::string& file = arguments.operands[0];
    const std::string& lineText = arguments.operands[1];
    const bool everyLine = lineText == "all";
    // Empty for "all" as well as for bad text, so everyLine has to be tested beside it.
    const std::optional<int> line = parseLineArgument(lineText);
    if (!line && !everyLine)
        return usageError(Telegram,
                          "LINE must be a number from 1 to 100 or all, not '" + lineText + "'");
    const std::optional<std::string> out = arguments.value("output");
    const bool each = arguments.has("each");
    if (each && !everyLine)
        return usageError(Telegram, "--each needs LINE all");

    // "-", and the names of standard output, write standard output, as a
    // shell redirect to them would.
    const bool toStandardOutput = out && (*out == "-" || *out == "/dev/stdout" ||
                                          *out == "/dev/fd/1" || *out == "/proc/self/fd/1");
    // Checked before anything is read or written: the telegram would
    // replace the line file it came from (with --each, the numbered names
    // are checked instead).
    if (out && !toStandardOutput && !each &&
        (file == "-" ? isStandardInputFile(*out) : isSameFile(file, *out)))
        return usageError(Telegram,
                          "OUT '" + printableName(*out) + "' is the line file FILE itself");
    // So is standard output that a shell opened on it (`>> FILE`).
    if ((!out || toStandardOutput) &&
        (file == "-" ? standardInputIsStandardOutput() : isStandardOutputFile(file)))
        return usageError(Telegram, (out ? "OUT '" + printableName(*out) + "', standard output,"
                                         : "standard output") +
                                        std::string(" is the line file FILE itself"));

    // Has to come before runEveryLine, which dereferences out for the numbered names.
    if (each && (!out || toStandardOutput))
        return usageError(Telegram, "--each needs -o OUT, a file name");
    if (everyLine)
        return runEveryLine(file, toStandardOutput ? std::nullopt : out, each);

    // line has a value by now: text that is neither a number nor all was refused above, and all
    // has just returned.
    const FileTelegram telegram = buildTelegramFromFile(file, *line);
    if (telegram.exitCode != ExitOk) {
        printStandardError("korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    // Said on standard error so that standard output carries telegram bytes only; the empty result
    // is still written, and this alone does not change the exit code.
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
