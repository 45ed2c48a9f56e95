/*
 * Checks one line file and turns the result into an exit status: a read error goes to standard
 * error and ends the run before any finding is printed, otherwise the findings and then a summary
 * go to standard output.
 */
#include "linefile/AtomicFile.h"
#include "linefile/LineFile.h"
#include "tool/Commands.h"
#include "tool/LineFileCheck.h"
#include "tool/StandardOutput.h"

#include <cstdio>
#include <cstring>

namespace korvan {

namespace {

constexpr std::string_view CheckOperands[] = {"FILE"};

int runCheck(const ParsedArguments& arguments, const ToolContext&)
{
    const std::string& path = arguments.operands.front();
    const LineFileCheck check = checkLineFile(path);
    if (check.readError != 0) {
        const std::string name = path == "-" ? "standard input" : printableName(path);
        printStandardError("korvan-tool: %s: %s\n", name.c_str(),
                           lineFileErrorText(check.readError).c_str());
        return ExitFileUnreadable;
    }
    bool failing = false;
    for (const Finding& finding : check.findings) {
        printStandardOutput("%s\n", formatFinding(path, finding).c_str());
        // Notes alone leave the status at ExitOk; one finding of another severity gives
        // ExitFindings, and a later note cannot undo that.
        failing = failing || finding.severity != Severity::Note;
    }
    printStandardOutput("%s\n", formatSummary(path, check.findings).c_str());
    return failing ? ExitFindings : ExitOk;
}

} // namespace

const ToolCommand& checkCommand()
{
    static const ToolCommand command{{"check", CheckOperands, {}}, CheckHelp, runCheck};
    return command;
}

} // namespace korvan
