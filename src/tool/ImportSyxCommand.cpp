/*
 * Imports a dump of raw MIDI bytes into a line file. The arguments are checked before anything is
 * read; then the dump and the existing lines are loaded, the import is planned and applied to the
 * table in memory, and the table is written out. Each failure returns before the write, so a
 * refused dump leaves the line file as it was. A "-" reads the dump from standard input.
 */
#include "linefile/AtomicFile.h"
#include "linefile/ByteFile.h"
#include "linefile/LineFile.h"
#include "send/SysExFile.h"
#include "tool/Commands.h"
#include "tool/StandardOutput.h"
#include "tool/TelegramFromFile.h"

#include <cerrno>
#include <cstdio>
#include <optional>

namespace korvan {

namespace {

constexpr std::string_view Operands[] = {"DUMP"};
constexpr OptionSyntax Options[] = {{"output", "o", "a line file"}, {"at", "", "a line number"}};

// Declared ahead because ImportSyx points to run, and run names ImportSyx in its usage errors.
int run(const ParsedArguments& arguments, const ToolContext& context);

const ToolCommand ImportSyx{
    {"import-syx", Operands, Options},
    "usage: korvan-tool import-syx DUMP -o LINES [--at LINE]\n"
    "  DUMP is a .syx file (raw MIDI bytes); LINES a line file, new or\n"
    "  existing; LINE, where the hex lines begin, a number from 1 to 100 (1)\n",
    run,
};

// The file as it is on disk; standard input for "-".
int readDump(const std::string& path, std::vector<Byte>& bytes)
{
    if (path != "-")
        return readFileBytes(path, bytes);
    bytes.clear();
    Byte buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread gives 0 both at the end and on an error; only ferror tells them apart. The bytes read
    // before an error stay in `bytes`.
    return std::ferror(stdin) ? EIO : 0;
}

int run(const ParsedArguments& arguments, const ToolContext&)
{
    const std::string& dump = arguments.operands[0];
    const std::optional<std::string> out = arguments.value("output");
    if (!out || *out == "-")
        return usageError(ImportSyx, "-o LINES, the line file to write, is needed");
    int at = 1;
    if (const std::optional<std::string> atText = arguments.value("at")) {
        const std::optional<int> parsed = parseLineArgument(*atText);
        if (!parsed)
            return usageError(ImportSyx,
                              "LINE must be a number from 1 to 100, not '" + *atText + "'");
        at = *parsed;
    }
    // Asked before any reading, since writing the result would otherwise replace the dump with its
    // own hex lines.
    if (dump == "-" ? isStandardInputFile(*out) : isSameFile(dump, *out))
        return usageError(ImportSyx, "LINES '" + printableName(*out) + "' is the file DUMP itself");

    std::vector<Byte> bytes;
    const std::string dumpName = dump == "-" ? "standard input" : printableName(dump);
    if (const int error = readDump(dump, bytes)) {
        printStandardError("korvan-tool: %s: %s\n", dumpName.c_str(),
                           lineFileErrorText(error).c_str());
        return ExitFileUnreadable;
    }

    // Into the lines the file holds, or a new file of blank lines.
    LineTable table;
    const FileLines lines = readLinesFromFile(*out);
    // A missing file is no error here: the import then starts from the table that came back with
    // it. Other failures end the run with the reader's own status.
    if (lines.exitCode != ExitOk && !lines.missing) {
        printStandardError("korvan-tool: %s\n", lines.error.c_str());
        return lines.exitCode;
    }
    table = lines.table;

    const SysExImport plan = planSysExImport(bytes, table, at);
    if (!plan.refusal.empty()) {
        printStandardError("korvan-tool: %s: %s\n", dumpName.c_str(), plan.refusal.c_str());
        // Every refusal of the plan ends with this status, an empty dump as well as one that does
        // not fit.
        return ExitOverCapacity;
    }
    applySysExImport(plan, table);
    int count = MaxLines;
    while (count >= 1 && table.line(count).isBlank())
        --count;
    const AtomicWriteResult written = writeLineFile(*out, table, count);
    if (!written.ok()) {
        printStandardError("korvan-tool: %s: %s\n", printableName(*out).c_str(),
                           describeWriteFailure(written).c_str());
        return ExitFileUnreadable;
    }
    printStandardOutput(
        "%s: lines %d to %d replaced: %zu bytes, %zu message(s) in %zu hex run(s)\n",
        printableName(*out).c_str(), plan.firstLine, plan.lastLine, bytes.size(), plan.messages,
        plan.runs);
    return ExitOk;
}

} // namespace

const ToolCommand& importSyxCommand()
{
    return ImportSyx;
}

} // namespace korvan
