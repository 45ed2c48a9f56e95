#include "midi/HostMidiSystem.h"
#include "midi/MidiOut.h"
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

// How long `send` waits for the port to report the message done.
constexpr int CompletionTimeoutMs = 10000;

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

// Why a MIDI system that the machine has offers no ports (the sequencer
// device that this user may not open), on standard error.
void tellUnavailable(HostMidiSystem& system)
{
    for (const std::string& reason : system.unavailableReasons())
        std::fprintf(stderr, "korvan-tool: %s\n", reason.c_str());
}

int runPorts(const ParsedArguments&)
{
    HostMidiSystem system;
    tellUnavailable(system);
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

int runSend(const ParsedArguments& arguments);

const ToolCommand Ports{
    {"ports", {}, {}},
    "usage: korvan-tool ports\n",
    runPorts,
};

constexpr std::string_view SendOperands[] = {"FILE", "LINE"};
constexpr OptionSyntax SendOptions[] = {{"port", "", "a port name"},
                                        {"port-index", "", "a port number"}};

const ToolCommand Send{
    {"send", SendOperands, SendOptions},
    "usage: korvan-tool send FILE LINE [--port NAME | --port-index K]\n"
    "  LINE is a line number from 1 to 100; the port is port 0 unless named\n",
    runSend,
};

// Opens the named or numbered port (port 0 when neither is given), sends
// `bytes` and waits until the port reports them done.
int sendToPort(const std::vector<Byte>& bytes, const std::optional<std::string>& portName,
               std::optional<int> portIndex)
{
    HostMidiSystem system;
    ConsolePrompts prompts;
    TMidiOutput output(nullptr, system, prompts);
    tellUnavailable(system);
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
    MidiResult failure = MidiError::NoError;
    output.setOnmidioutput([&](TMidiOutput*) {
        done = true;
        loop.quit();
    });
    // The buffer comes back done also when its bytes did not go out (the
    // port went away while they were being written).
    output.setOnSendFailed([&](TMidiOutput*, MidiResult code) { failure = code; });
    try {
        output.SendLongMessage(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    } catch (const EmidioutputError& e) {
        output.ClosePort();
        return portFailure("sending to '" + port + "' failed: " + e.what());
    }
    QTimer::singleShot(CompletionTimeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    // The close hands what is left to the back end and does not wait for
    // its server.
    output.ClosePort();
    if (!done)
        return portFailure("the MIDI output port '" + port + "' did not finish sending in time");
    if (failure != MidiError::NoError)
        return portFailure("sending to '" + port + "' failed: " + output.ErrorTextOf(failure));
    return ExitOk;
}

int runSend(const ParsedArguments& arguments)
{
    if (arguments.has("port") && arguments.has("port-index"))
        return usageError(Send, "give at most one of --port and --port-index");
    const std::optional<std::string> portName = arguments.value("port");
    std::optional<int> portIndex;
    if (const std::optional<std::string> index = arguments.value("port-index")) {
        if (!(portIndex = parseIndex(*index)))
            return usageError(Send, "--port-index needs a port number, not '" + *index + "'");
    }
    const std::string& lineText = arguments.operands[1];
    const std::optional<int> line = parseLineArgument(lineText);
    if (!line)
        return usageError(Send, "LINE must be a number from 1 to 100, not '" + lineText + "'");

    const FileTelegram telegram = buildTelegramFromFile(arguments.operands[0], *line);
    if (telegram.exitCode != ExitOk) {
        std::fprintf(stderr, "korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    if (telegram.bytes.empty()) {
        std::fputs("nothing to send\n", stderr);
        return ExitOk;
    }
    return sendToPort(telegram.bytes, portName, portIndex);
}

} // namespace

const ToolCommand& portsCommand()
{
    return Ports;
}

const ToolCommand& sendCommand()
{
    return Send;
}

} // namespace korvan
