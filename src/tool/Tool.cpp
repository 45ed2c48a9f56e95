/*
 * Turns the command line into one command's run and an exit status. runToolMain holds the standard
 * descriptors and passes the arguments to runTool, which fills in the MIDI access the caller left
 * out and calls dispatch. There the first word is either an option answered at once or a command,
 * whose other words are parsed by its own syntax before it runs. Standard output is finished last,
 * and a failure there replaces the status. Wrong usage goes to standard error, requested help to
 * standard output.
 */
#include "tool/Tool.h"

#include "tool/Commands.h"
#include "tool/StandardOutput.h"

#include <cstdio>

#ifdef _WIN32
#include "midihost/winmm/WinmmApi.h"

// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>
#else
#include "midihost/HostMidiSystem.h"
#endif

namespace korvan {

namespace {

// KORVAN_VERSION comes from the build.
constexpr const char* Version = "korvan-tool " KORVAN_VERSION;

// Adjacent literals join into one string, and the #ifdef blocks swap passages by platform. In the
// last block each branch ends the declaration with its own semicolon, so text added at the end has
// to go into both.
constexpr const char* Usage =
    "Usage: korvan-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  check FILE\n"
    "      Read the line file FILE as the editor loads it and report what a\n"
    "      load, a store or a send would skip, drop or refuse, one line each\n"
    "      (FILE:LINE:COLUMN: ...). Exit status 0 clean, 1 findings.\n"
    "  telegram FILE LINE [-o OUT]\n"
    "      Load the line file FILE, make LINE (1 to 100) the active line and\n"
    "      write the telegram that sending it would send: the 96-byte text\n"
    "      telegram, or the bytes of the hex run from LINE on. Writes to OUT\n"
    "      (replaced atomically) or to standard output.\n"
    "  telegram FILE all [-o OUT | --each -o OUT]\n"
    "      Write what sending every line would send, in line order: each text\n"
    "      line's telegram and each hex run's bytes once (a run as sent from\n"
    "      its first line), blank lines left out; a .syx file. With --each one\n"
    "      file per line, OUT-01.syx, OUT-02.syx ... (OUT without .syx).\n"
    "  import-syx DUMP -o LINES [--at LINE]\n"
    "      Read the .syx file DUMP (raw MIDI bytes) into hex lines of LINES\n"
    "      from LINE (1) on: 34 pairs a line, runs of at most 1024 bytes split\n"
    "      between messages, a blank line between runs. LINES may be new; its\n"
    "      other lines stay. A message over 1024 bytes, bytes that form no\n"
    "      complete MIDI messages, or too few lines left: refused, exit 3.\n"
    "  ports\n"
#ifdef _WIN32
    "      List the MIDI output ports (the MIDI output devices of Windows),\n"
    "      one line each: number, tab, name.\n"
#else
    "      List the MIDI output ports, one line each: number, tab, name. A\n"
    "      MIDI system that the machine has but that cannot be asked (the\n"
    "      sequencer may not be opened, the JACK server does not answer) is\n"
    "      named with its reason on standard error, and the exit status is 4,\n"
    "      also when the other systems' ports are listed.\n"
#endif
    "  send FILE LINE [--port NAME | --port-index K]\n"
    "      Build the telegram of LINE as 'telegram' does and send it to the\n"
    "      MIDI output port NAME or number K (port 0 when neither is given);\n"
#ifdef _WIN32
    "      waits until the port has sent it. Stopped by Ctrl+C or Ctrl+Break,\n"
    "      it says how much had been handed to the port, and ends as Ctrl+C\n"
    "      ends a program.\n"
#else
    "      waits until the port has sent it. Interrupted (SIGINT, SIGTERM),\n"
    "      it says how much had been handed to the port, and ends by the signal.\n"
#endif
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "FILE may be - for standard input.\n"
    "\n"
    "Exit status:\n"
    "  0  success (an empty hex run sends nothing)\n"
    "  1  wrong arguments, or LINE outside 1 to 100; for check, errors or\n"
    "     warnings found\n"
    "  2  FILE cannot be read, or OUT or standard output cannot be written\n"
    "  3  the hex run holds more than 1024 bytes; for import-syx, DUMP cannot\n"
    "     be laid out into hex runs in the lines left\n"
#ifdef _WIN32
    "  4  the MIDI port does not exist, cannot be opened, or the send failed\n";
#else
    "  4  the MIDI port does not exist, cannot be opened, or the send failed;\n"
    "     for ports, a MIDI system cannot be asked\n";
#endif

// The match is exact, without abbreviations or folding of case. Null means that no command has
// this name, which dispatch reports together with the whole usage text.
const ToolCommand* findCommand(const std::string& word)
{
    for (const ToolCommand* command : {&checkCommand(), &telegramCommand(), &importSyxCommand(),
                                       &portsCommand(), &sendCommand()}) {
        if (word == command->syntax.name)
            return command;
    }
    return nullptr;
}

} // namespace

// Returns ExitUsage so that a caller can report and leave in one statement, as dispatch does. A
// string view need not end in a null character, so each text goes to %.*s as a length, which must
// be an int, and a pointer.
int usageError(const ToolCommand& command, std::string_view what)
{
    printStandardError("korvan-tool %.*s: %.*s\n%.*s", int(command.syntax.name.size()),
                       command.syntax.name.data(), int(what.size()), what.data(),
                       int(command.usage.size()), command.usage.data());
    return ExitUsage;
}

namespace {

int dispatch(const std::vector<std::string>& args, const ToolContext& context)
{
    if (args.empty()) {
        std::fputs(Usage, stderr);
        return ExitUsage;
    }
    const std::string& word = args.front();
    // Only the first word is tested here. In 'send FILE --help' that word is a command, so the
    // option is left to parseArguments, and arguments.help then selects that command's usage
    // instead of the whole text.
    if (word == "-h" || word == "--help" || word == "help") {
        writeStandardText(Usage);
        return ExitOk;
    }
    if (word == "-V" || word == "--version") {
        printStandardOutput("%s\n", Version);
        return ExitOk;
    }
    const ToolCommand* command = findCommand(word);
    if (!command) {
        printStandardError("korvan-tool: unknown command '%s'\n\n%s", word.c_str(), Usage);
        return ExitUsage;
    }
    // args is not empty here, so begin() + 1 is at most the end: 'ports' alone gives the parser an
    // empty list. An error is looked at before the help flag and wins over it.
    const ParseResult parsed = parseArguments(command->syntax, {args.begin() + 1, args.end()});
    if (!parsed.error.empty())
        return usageError(*command, parsed.error);
    if (parsed.arguments.help) {
        writeStandardText(command->usage);
        return ExitOk;
    }
    return command->run(parsed.arguments, context);
}

#ifdef _WIN32

// The arguments as typed, in UTF-8: the narrow argv is in the ANSI code
// page, which cannot spell every file name.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // dispatch takes an empty list for a call without arguments, so a failed split ends in the
    // usage text and ExitUsage.
    if (!wide)
        return args;
    for (int k = 1; k < count; ++k) {
        const int length = static_cast<int>(::wcslen(wide[k]));
        std::string arg;
        // WideCharToMultiByte treats a length of 0 as an error, so an empty argument skips the
        // conversion. It is still added below, as dropping it would shift the arguments after it.
        if (length > 0) {
            // The first call only measures, the second writes. With the length given, neither
            // counts a terminator: "ü.txt" has 5 wide characters and becomes 6 bytes, as ü takes
            // two in UTF-8.
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[k], length, nullptr, 0, nullptr, nullptr);
            arg.resize(static_cast<std::size_t>(size));
            ::WideCharToMultiByte(CP_UTF8, 0, wide[k], length, arg.data(), size, nullptr, nullptr);
        }
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
}

#endif

} // namespace

int runTool(const std::vector<std::string>& args, ToolContext context)
{
#ifdef _WIN32
    // The context is this function's own copy, and only an unset entry is filled, so a caller can
    // bring its own MIDI access.
    if (!context.winmm)
        context.winmm = &makeRealWinmmApi;
#else
    if (!context.midiBackends)
        context.midiBackends = &HostMidiSystem::machineBackends;
#endif
    // Kept in a variable because the command must be through with its output before
    // finishStandardOutput can tell whether it arrived.
    const int status = dispatch(args, context);
    // Whatever the command's own verdict, output that did not arrive makes
    // the run a failure: a script would take a truncated list or telegram
    // for the whole.
    return finishStandardOutput() ? status : ExitFileUnreadable;
}

int runToolMain(int argc, char** argv, ToolContext context)
{
    // Before anything opens a descriptor, so that none of ours becomes
    // standard output.
    holdStandardDescriptors();
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return runTool(utf8Arguments(), std::move(context));
#else
    return runTool({argv + 1, argv + argc}, std::move(context));
#endif
}

} // namespace korvan
