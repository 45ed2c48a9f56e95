#include "midi/MidiMessages.h"
#include "midi/MidiOut.h"
#include "midi/QueuedMessageWindows.h"
#include "tool/Commands.h"
#include "tool/ConsolePrompts.h"
#include "tool/StandardOutput.h"
#include "tool/TelegramFromFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#ifdef _WIN32
#include "midihost/winmm/WinmmMidiSystem.h"

#include <windows.h>
#else
#include "midihost/HostMidiSystem.h"

#include <unistd.h>
#endif

namespace korvan {

namespace {

// How long `send` waits for the port to report the message done.
constexpr std::chrono::milliseconds CompletionTimeout{10000};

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

// How far `send` had come, for the line that a SIGINT or SIGTERM leaves: the
// handler reads only these lock-free atomics and the port name, which is
// written before `portChosen` is set.
struct SendProgress {
    char port[256] = {};
    std::atomic<bool> portChosen{false};
    std::atomic<std::size_t> messages{0}; // complete MIDI messages in the telegram
    std::atomic<std::size_t> handed{0};   // of those, the ones the port took
    std::atomic<bool> drained{false};     // the port has sent all it took
};
SendProgress progress;
static_assert(std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// The machine's MIDI system for one command, and why parts of it could not
// be asked.
struct MachineMidi {
    std::unique_ptr<MidiSystem> system;
    std::function<std::vector<std::string>()> unavailableReasons;
};

MachineMidi machineMidi(const ToolContext& context, bool counting);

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
    return tellUnavailable(midi) == 0 ? ExitOk : ExitPortFailure;
}

// A line built without allocating, as a signal handler must.
class SignalLine {
public:
    SignalLine& operator<<(const char* text)
    {
        while (*text && m_size < sizeof m_text)
            m_text[m_size++] = *text++;
        return *this;
    }
    SignalLine& operator<<(std::size_t number)
    {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, number);
        *end = '\0';
        return *this << digits;
    }
    void write() const
    {
#ifdef _WIN32
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), m_text, static_cast<DWORD>(m_size), &written,
                    nullptr);
#else
        const ssize_t written = ::write(STDERR_FILENO, m_text, m_size);
#endif
        (void)written; // nowhere left to tell
    }

private:
    char m_text[512];
    std::size_t m_size = 0;
};

void describeInterruptedSend()
{
    const bool chosen = progress.portChosen.load();
    const std::size_t messages = progress.messages.load();
    const std::size_t handed = progress.handed.load();
    SignalLine line;
    line << "korvan-tool: interrupted: ";
    if (!chosen || handed == 0) {
        line << "nothing had been handed to ";
        if (chosen)
            line << "port '" << progress.port << "'";
        else
            line << "a MIDI port";
    } else if (handed < messages) {
        line << handed << " of the " << messages << " MIDI messages had been handed to port '"
             << progress.port << "'";
    } else {
        line << "the whole telegram had been handed to port '" << progress.port << "'";
        line << (progress.drained.load() ? ", which had sent it"
                                         : ", which had not yet reported it sent");
    }
    line << "\n";
    line.write();
}

#ifdef _WIN32

// Runs on a thread of its own that the console starts for Ctrl+C, Ctrl+Break
// or the console's closing. Saying no passes the event on to the default
// handler, which ends the process as it would have without us.
BOOL WINAPI reportConsoleEvent(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        ::SetConsoleCtrlHandler(reportConsoleEvent, FALSE);
        describeInterruptedSend();
    }
    return FALSE;
}

void reportSignalsDuringSend()
{
    ::SetConsoleCtrlHandler(reportConsoleEvent, TRUE);
}

#else

void reportInterruptedSend(int signal)
{
    describeInterruptedSend();
    // The action is the default again (SA_RESETHAND), and the signal is
    // blocked until we return: then it ends the process as it would have
    // without us, and the shell sees 128 + the signal.
    ::raise(signal);
}

void reportSignalsDuringSend()
{
    struct sigaction action {};
    action.sa_handler = reportInterruptedSend;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif

#ifdef _WIN32

// The winmm calls, counting what the port took for the progress above: a
// message is handed once winmm has taken it, and the telegram is sent once
// winmm has taken all of it and given back the last buffer.
class CountingWinmm : public WinmmApi {
public:
    explicit CountingWinmm(std::unique_ptr<WinmmApi> api) : m_api(std::move(api)) {}

    unsigned midiOutGetNumDevs() override { return m_api->midiOutGetNumDevs(); }
    unsigned midiOutGetDevCapsW(unsigned device, WinmmOutCaps& caps) override
    {
        return m_api->midiOutGetDevCapsW(device, caps);
    }
    unsigned midiOutOpen(WinmmHandle& handle, unsigned device, Callback callback) override
    {
        return m_api->midiOutOpen(
            handle, device,
            [callback = std::move(callback)](unsigned message, WinmmHeader* header) {
                if (message == MmMomDone)
                    noteIfAllSent();
                callback(message, header);
            });
    }
    unsigned midiOutPrepareHeader(WinmmHandle handle, WinmmHeader& header) override
    {
        return m_api->midiOutPrepareHeader(handle, header);
    }
    unsigned midiOutLongMsg(WinmmHandle handle, WinmmHeader& header) override
    {
        return counted(m_api->midiOutLongMsg(handle, header), false);
    }
    unsigned midiOutShortMsg(WinmmHandle handle, std::uint32_t message) override
    {
        return counted(m_api->midiOutShortMsg(handle, message), true);
    }
    unsigned midiOutUnprepareHeader(WinmmHandle handle, WinmmHeader& header) override
    {
        return m_api->midiOutUnprepareHeader(handle, header);
    }
    unsigned midiOutReset(WinmmHandle handle) override { return m_api->midiOutReset(handle); }
    unsigned midiOutClose(WinmmHandle handle) override { return m_api->midiOutClose(handle); }

private:
    static void noteIfAllSent()
    {
        if (progress.handed.load() == progress.messages.load())
            progress.drained.store(true);
    }
    // A short message is out of our hands once taken; a long one when its
    // buffer comes back.
    static unsigned counted(unsigned result, bool sentWhenTaken)
    {
        if (result == 0) {
            progress.handed.fetch_add(1);
            if (sentWhenTaken)
                noteIfAllSent();
        }
        return result;
    }

    std::unique_ptr<WinmmApi> m_api;
};

MachineMidi machineMidi(const ToolContext& context, bool counting)
{
    std::unique_ptr<WinmmApi> api = context.winmm();
    if (counting)
        api = std::make_unique<CountingWinmm>(std::move(api));
    // winmm has no part that could fail to answer: a device it cannot reach
    // is simply not listed.
    return {std::make_unique<WinmmMidiSystem>(std::move(api)),
            [] { return std::vector<std::string>{}; }};
}

#else

// A connection that counts what the port took, for the progress above.
class CountingConnection : public PortConnection {
public:
    explicit CountingConnection(std::unique_ptr<PortConnection> port) : m_port(std::move(port)) {}

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        const MidiResult result = m_port->send(data, length);
        if (result == MidiError::NoError)
            progress.handed.fetch_add(1);
        return result;
    }
    MidiResult drain() override
    {
        const MidiResult result = m_port->drain();
        if (result == MidiError::NoError && progress.handed.load() == progress.messages.load())
            progress.drained.store(true);
        return result;
    }
    void interrupt() override { m_port->interrupt(); }
    void resume() override { m_port->resume(); }
    MidiResult status() override { return m_port->status(); }
    std::size_t maxMessageSize() override { return m_port->maxMessageSize(); }

private:
    std::unique_ptr<PortConnection> m_port;
};

class CountingBackend : public PortBackend {
public:
    explicit CountingBackend(std::unique_ptr<PortBackend> backend) : m_backend(std::move(backend))
    {
    }

    std::vector<PortInfo> ports() override { return m_backend->ports(); }
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override
    {
        std::unique_ptr<PortConnection> connection = m_backend->open(port, result);
        if (!connection)
            return nullptr;
        return std::make_unique<CountingConnection>(std::move(connection));
    }
    void watch(std::function<void()> changed) override { m_backend->watch(std::move(changed)); }
    std::string unavailableReason() override { return m_backend->unavailableReason(); }

private:
    std::unique_ptr<PortBackend> m_backend;
};

std::vector<std::unique_ptr<PortBackend>>
counted(std::vector<std::unique_ptr<PortBackend>> backends)
{
    for (auto& backend : backends)
        backend = std::make_unique<CountingBackend>(std::move(backend));
    return backends;
}

MachineMidi machineMidi(const ToolContext& context, bool counting)
{
    std::vector<std::unique_ptr<PortBackend>> backends = context.midiBackends();
    auto system = std::make_unique<HostMidiSystem>(counting ? counted(std::move(backends))
                                                            : std::move(backends));
    HostMidiSystem* host = system.get();
    return {std::move(system), [host] { return host->unavailableReasons(); }};
}

#endif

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
        progress.messages.store(messages.size());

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
        return portFailure(e.what());
    }
    const std::string port = output.ProductName();
    const std::size_t kept = std::min(port.size(), sizeof progress.port - 1);
    std::memcpy(progress.port, port.data(), kept);
    progress.port[kept] = '\0';
    progress.portChosen.store(true);
    if (!output.OpenPort())
        return portFailure("cannot open MIDI output port '" + port +
                           "': " + output.ErrorTextOf(output.LastResult()));

    bool done = false;
    MidiResult failure = MidiError::NoError;
    output.setOnmidioutput([&](TMidiOutput*) { done = true; });
    // The buffer comes back done also when its bytes did not go out (the
    // port went away while they were being written).
    output.setOnSendFailed([&](TMidiOutput*, MidiResult code) { failure = code; });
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
    if (failure != MidiError::NoError)
        return portFailure("sending to '" + port + "' failed: " + output.ErrorTextOf(failure));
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
