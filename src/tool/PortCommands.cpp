#include "midi/MidiOut.h"
#include "midi/RtMidiSystem.h"
#include "tool/Commands.h"
#include "tool/ConsolePrompts.h"
#include "tool/TelegramFromFile.h"

#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <optional>

namespace korvan {

namespace {

constexpr const char* SendUsage =
    "usage: korvan-tool send FILE LINE [--port NAME | --port-index K]\n"
    "  LINE is a line number from 1 to 100; the port is port 0 unless named\n";

// How long `send` waits for the port to report the message done.
constexpr int CompletionTimeoutMs = 10000;

int sendUsageError(const std::string& what)
{
    std::fprintf(stderr, "korvan-tool send: %s\n%s", what.c_str(), SendUsage);
    return ExitUsage;
}

std::optional<int> parseIndex(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

int portFailure(const std::string& what)
{
    std::fprintf(stderr, "korvan-tool: %s\n", what.c_str());
    return ExitPortFailure;
}

} // namespace

int RunPortsCommand(const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fputs("usage: korvan-tool ports\n",
                   args.front() == "-h" || args.front() == "--help" ? stdout : stderr);
        return args.front() == "-h" || args.front() == "--help" ? ExitOk : ExitUsage;
    }
    RtMidiSystem system;
    ConsolePrompts prompts;
    TMidiOutput output(nullptr, system, prompts);
    for (int k = 0; k < output.PortCount(); ++k) {
        try {
            output.setDeviceID(k);
        } catch (const EmidioutputError& e) {
            return portFailure(e.what());
        }
        std::printf("%d\t%s\n", k, output.ProductName().c_str());
    }
    return std::fflush(stdout) == 0 ? ExitOk : ExitFileUnreadable;
}

int RunSendCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    std::optional<std::string> portName;
    std::optional<int> portIndex;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(SendUsage, stdout);
            return ExitOk;
        }
        if (a == "--port" || a == "--port-index") {
            if (i + 1 >= args.size())
                return sendUsageError(a + " needs a value");
            if (portName || portIndex)
                return sendUsageError("give at most one of --port and --port-index");
            const std::string& value = args[++i];
            if (a == "--port") {
                portName = value;
            } else if (!(portIndex = parseIndex(value))) {
                return sendUsageError("--port-index needs a port number, not '" + value + "'");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return sendUsageError("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return sendUsageError("expected FILE and LINE");
    const std::optional<int> line = ParseLineArgument(positional[1]);
    if (!line)
        return sendUsageError("LINE must be a number from 1 to 100, not '" + positional[1] + "'");

    const FileTelegram telegram = BuildTelegramFromFile(positional[0], *line);
    if (telegram.exitCode != ExitOk) {
        std::fprintf(stderr, "korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    if (telegram.bytes.empty()) {
        std::puts("nothing to send");
        return ExitOk;
    }

    RtMidiSystem system;
    ConsolePrompts prompts;
    TMidiOutput output(nullptr, system, prompts);
    try {
        if (portName) {
            output.setProductName(*portName);
        } else {
            const int k = portIndex.value_or(0);
            if (k >= output.PortCount())
                return portFailure(output.PortCount() == 0
                                       ? "no MIDI output port"
                                       : "no MIDI output port " + std::to_string(k));
            output.setDeviceID(k);
        }
    } catch (const EmidioutputError& e) {
        return portFailure(e.what());
    }
    const std::string port = output.ProductName();
    if (!output.OpenPort())
        return portFailure("cannot open MIDI output port '" + port +
                           "': " + output.ErrorTextOf(output.LastResult()));

    QEventLoop loop;
    bool done = false;
    output.setOnmidioutput([&](TMidiOutput*) {
        done = true;
        loop.quit();
    });
    try {
        output.SendLongMessage(telegram.bytes.data(),
                               static_cast<std::uint16_t>(telegram.bytes.size()));
    } catch (const EmidioutputError& e) {
        output.ClosePort();
        return portFailure("sending to '" + port + "' failed: " + e.what());
    }
    QTimer::singleShot(CompletionTimeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    // The buffer comes back done also when the port went away while it was
    // being written; ask the system whether its bytes went out.
    const MidiResult failure = done ? system.portFailure(output.PortHandle()) : MidiError::NoError;
    output.ClosePort();
    if (!done)
        return portFailure("the MIDI output port '" + port + "' did not finish sending in time");
    if (failure != MidiError::NoError)
        return portFailure("sending to '" + port + "' failed: " + output.ErrorTextOf(failure));
    return ExitOk;
}

} // namespace korvan
