// The port commands' platform part on Windows: the interrupt report on the
// console's events, and the winmm calls, counted for it.
#include "tool/PortCommands.h"

#include "midihost/winmm/WinmmMidiSystem.h"

#include <windows.h>

namespace korvan {

namespace {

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

// The winmm calls, counting what the port took for the interrupt report: a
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
        if (sendProgress.handed.load() == sendProgress.messages.load())
            sendProgress.drained.store(true);
    }
    // A short message is out of our hands once taken; a long one when its
    // buffer comes back.
    static unsigned counted(unsigned result, bool sentWhenTaken)
    {
        if (result == 0) {
            sendProgress.handed.fetch_add(1);
            if (sentWhenTaken)
                noteIfAllSent();
        }
        return result;
    }

    std::unique_ptr<WinmmApi> m_api;
};

} // namespace

void writeStandardErrorNow(const char* text, std::size_t size)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &written,
                nullptr);
    (void)written; // nowhere left to tell
}

void reportSignalsDuringSend()
{
    ::SetConsoleCtrlHandler(reportConsoleEvent, TRUE);
}

MachineMidi machineMidi(const ToolContext& context, bool counting)
{
    std::unique_ptr<WinmmApi> api = context.winmm();
    if (counting)
        api = std::make_unique<CountingWinmm>(std::move(api));
    // winmm has no part that could fail to answer: a device it cannot reach
    // is simply not listed.
    return {std::make_unique<WinmmMidiSystem>(std::move(api)),
            [] { return std::vector<std::string>{}; },
            {}};
}

} // namespace korvan
