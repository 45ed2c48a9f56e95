#pragma once

// korvan-tool, or a program like it, run as a user runs it: arguments and
// standard input in; exit status, standard output and standard error out.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvan::test {

struct ToolRun {
    // The exit status; -1 when the program did not end in time (it is then
    // killed), -2 when a signal ended it (`signal` says which).
    int exitCode = -1;
    int signal = 0;
    QByteArray out;
    QByteArray err;
};

struct ToolRunSetup {
    QByteArray input = {};              // written to standard input, which is then closed
    QString outputFile = {};            // standard output goes here instead of to `out`
    std::function<void()> inChild = {}; // runs in the child just before it starts the program
    QStringList environment = {};       // NAME=value added to ours
    int timeoutMs = 20000;
};

inline ToolRun runProgram(const QString& program, const QStringList& args,
                          const ToolRunSetup& setup = {})
{
    QProcess process;
    if (!setup.environment.isEmpty())
        process.setEnvironment(QProcess::systemEnvironment() + setup.environment);
    if (!setup.outputFile.isEmpty())
        process.setStandardOutputFile(setup.outputFile);
    if (setup.inChild)
        process.setChildProcessModifier(setup.inChild);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(setup.timeoutMs))
        return run;
    process.write(setup.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(setup.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // For a program that a signal ended, Qt keeps the signal's number as
    // the exit code.
    const bool signalled = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = signalled ? -2 : process.exitCode();
    run.signal = signalled ? process.exitCode() : 0;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

#ifdef KORVAN_TOOL
inline ToolRun runTool(const QStringList& args, const ToolRunSetup& setup = {})
{
    return runProgram(QStringLiteral(KORVAN_TOOL), args, setup);
}
#endif

} // namespace korvan::test
