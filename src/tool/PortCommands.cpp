#include "tool/PortCommands.h"
#include "midi/MidiMessages.h"
#include "midi/MidiOut.h"
#include "midi/QueuedMessageWindows.h"
#include "tool/Commands.h"
#include "tool/ConsolePrompts.h"
#include "tool/StandardOutput.h"
#include "tool/TelegramFromFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace korvan {

namespace {

// How long `send` waits for the port to report the message done.
constexpr std::chrono::milliseconds CompletionTimeout{10000};

constexpr const char* DestinationWentAway =
    "the destination went away while the telegram was on its way and may not have arrived";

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
    printStandardError("korvan-tool: %s\n", what.c_str());
    return ExitPortFailure;
}

// Says why MIDI systems that the machine has could not be asked for their
// ports (the sequencer that this user may not open, a JACK server that does
// not answer), one line each on standard error. Asked after the listing,
// which is what finds out. Returns how many there were.
std::size_t tellUnavailable(MachineMidi& midi)
{
    const std::vector<std::string> reasons = midi.unavailableReasons();
    for (const std::string& reason : reasons)
        printStandardError("korvan-tool: %s\n", reason.c_str());
    return reasons.size();
}

// Says which MIDI systems were not looked at, one line each on standard
// error: by `ports`, and by `send` when the port it wants is not there.
void tellNotices(MachineMidi& midi)
{
    if (!midi.notices)
        return;
    for (const std::string& notice : midi.notices())
        printStandardError("korvan-tool: %s\n", notice.c_str());
}

// The list of a machine where some system could not be asked is incomplete:
// it is printed all the same, and the exit status says that it is not the
// whole.
int runPorts(const ParsedArguments&, const ToolContext& context)
{
    MachineMidi midi = machineMidi(context, false);
    ConsolePrompts prompts;
    QueuedMessageWindows portWindows;
    TMidiOutput output(portWindows, *midi.system, prompts);
    const std::vector<std::string> names = output.portNames();
    for (std::size_t k = 0; k < names.size(); ++k)
        printStandardOutput("%zu\t%s\n", k, names[k].c_str());
    tellNotices(midi);
    if (tellUnavailable(midi) > 0)
        return ExitPortFailure;
    // An empty list stays empty on standard output, for scripts; the person
    // at the terminal is told why nothing came.
    if (names.empty())
        printStandardError("korvan-tool: no MIDI output ports\n");
    return ExitOk;
}

int runSend(const ParsedArguments& arguments, const ToolContext& context);

const ToolCommand Ports{
    {"ports", {}, {}},
    "usage: korvan-tool ports\n"
    "  exit status 4 when a MIDI system of this machine cannot be asked (its\n"
    "  reason on standard error), also when the ports of others are listed\n",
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
int sendToPort(const ToolContext& context, const std::vector<Byte>& bytes,
               const std::optional<std::string>& portName, std::optional<int> portIndex)
{
    std::vector<MidiMessage> messages;
    std::size_t offset = 0;
    if (frameMidiMessages(bytes.data(), bytes.size(), messages, offset) == MidiError::NoError)
        sendProgress.messages.store(messages.size());

    MachineMidi midi = machineMidi(context, true);
    ConsolePrompts prompts;
    QueuedMessageWindows portWindows;
    TMidiOutput output(portWindows, *midi.system, prompts);
    // A port that is not listed may belong to a system that could not be
    // asked: then its reason is the message, not "no such port".
    const bool incomplete = tellUnavailable(midi) > 0;
    try {
        if (portName) {
            if (incomplete) {
                const std::vector<std::string> names = output.portNames();
                if (std::find(names.begin(), names.end(), *portName) == names.end())
                    return portFailure("MIDI output port '" + *portName +
                                       "' is not among the ports that could be listed");
            }
            output.setProductName(*portName);
        } else {
            const int k = portIndex.value_or(0);
            if (k >= output.PortCount()) {
                tellNotices(midi);
                if (incomplete)
                    return portFailure("MIDI output port " + std::to_string(k) +
                                       " is not among the ports that could be listed");
                return portFailure(output.PortCount() == 0
                                       ? "no MIDI output port"
                                       : "no MIDI output port " + std::to_string(k));
            }
            output.setDeviceID(k);
        }
    } catch (const EmidioutputError& e) {
        tellNotices(midi);
        return portFailure(e.what());
    }
    const std::string port = output.ProductName();
    const std::size_t kept = std::min(port.size(), sizeof sendProgress.port - 1);
    std::memcpy(sendProgress.port, port.data(), kept);
    sendProgress.port[kept] = '\0';
    sendProgress.portChosen.store(true);
    if (!output.OpenPort())
        return portFailure("cannot open MIDI output port '" + port +
                           "': " + output.ErrorTextOf(output.LastResult()));

    bool done = false;
    MidiResult failure = MidiError::NoError;
    output.setOnmidioutput([&](TMidiOutput*) { done = true; });
    // The buffer comes back done also when its bytes did not go out (the
    // port went away while they were being written).
    SendShortfall shortfall;
    output.setOnSendFailed([&](TMidiOutput* sender, MidiResult code) {
        failure = code;
        shortfall = sender->LastShortfall();
    });
    try {
        output.SendLongMessage(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    } catch (const EmidioutputError& e) {
        output.ClosePort();
        return portFailure("sending to '" + port + "' failed: " + e.what());
    }
    portWindows.deliverUntil([&] { return done; }, CompletionTimeout);
    // The close hands what is left to the back end and does not wait for
    // its server.
    output.ClosePort();
    if (!done)
        return portFailure("the MIDI output port '" + port + "' did not finish sending in time");
    if (failure != MidiError::NoError) {
        const std::string why = output.ErrorTextOf(failure);
        // How much had gone out, so that the user knows what to send again.
        const std::string sent = "; " + describeShortfall(shortfall, failure);
        // Bytes that had left us may have reached the destination before it
        // went, or not: nothing tells which.
        if (sendProgress.handed.load() > 0 &&
            (failure == MidiError::NoDevice || failure == MidiError::ConnectionRemoved))
            return portFailure("sending to '" + port + "' failed: " + DestinationWentAway + " (" +
                               why + ")" + sent);
        return portFailure("sending to '" + port + "' failed: " + why + sent);
    }
    return ExitOk;
}

int runSend(const ParsedArguments& arguments, const ToolContext& context)
{
    reportSignalsDuringSend();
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
        printStandardError("korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    if (telegram.bytes.empty()) {
        std::fputs("nothing to send\n", stderr);
        return ExitOk;
    }
    return sendToPort(context, telegram.bytes, portName, portIndex);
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
