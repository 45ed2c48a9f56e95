// The binding of WinmmApi to winmm itself; built for Windows only.

#include "midihost/winmm/WinmmApi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mmsystem.h>

#include <cwchar>
#include <map>
#include <mutex>

namespace korvan {

namespace {

// midiOutGetDevCapsW reads WCHAR text through a char16_t pointer, which needs units of equal size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "WCHAR is UTF-16 on Windows");

class RealWinmmApi : public WinmmApi {
public:
    ~RealWinmmApi() override
    {
        // A device whose close winmm refused may still call back: its
        // callback is left alive rather than freed under winmm.
        for (auto& [handle, opened] : m_opened)
            opened.release();
    }

    unsigned midiOutGetNumDevs() override { return ::midiOutGetNumDevs(); }

    unsigned midiOutGetDevCapsW(unsigned device, WinmmOutCaps& caps) override
    {
        // Filled locally, so a failed query leaves the caller's caps untouched.
        MIDIOUTCAPSW found{};
        const MMRESULT result = ::midiOutGetDevCapsW(device, &found, sizeof found);
        if (result != MMSYSERR_NOERROR)
            return result;
        caps.wMid = found.wMid;
        caps.wPid = found.wPid;
        caps.vDriverVersion = found.vDriverVersion;
        // The scan stops at the NUL or after MAXPNAMELEN - 1 units, so a name that fills the array
        // is still read within bounds.
        caps.szPname.assign(reinterpret_cast<const char16_t*>(found.szPname),
                            ::wcsnlen(found.szPname, MAXPNAMELEN - 1));
        caps.wTechnology = found.wTechnology;
        caps.wVoices = found.wVoices;
        caps.wNotes = found.wNotes;
        caps.wChannelMask = found.wChannelMask;
        caps.dwSupport = found.dwSupport;
        return MMSYSERR_NOERROR;
    }

    unsigned midiOutOpen(WinmmHandle& handle, unsigned device, Callback callback) override
    {
        // Allocated before the call because winmm may send MOM_OPEN while midiOutOpen is still
        // running. The heap address serves as the callback's instance value and stays the same
        // when the pointer moves into the map. If the open fails, it is freed on return.
        auto opened = std::make_unique<Opened>(Opened{std::move(callback)});
        HMIDIOUT out = nullptr;
        const MMRESULT result =
            ::midiOutOpen(&out, device, reinterpret_cast<DWORD_PTR>(&onMessage),
                          reinterpret_cast<DWORD_PTR>(opened.get()), CALLBACK_FUNCTION);
        if (result != MMSYSERR_NOERROR)
            return result;
        handle = reinterpret_cast<WinmmHandle>(out);
        std::lock_guard lock(m_mutex);
        m_opened[handle] = std::move(opened);
        return MMSYSERR_NOERROR;
    }

    // The MIDIHDR winmm needs is made here and lives in `header.native` until
    // the unprepare succeeds; its dwUser leads the callback back to `header`.
    unsigned midiOutPrepareHeader(WinmmHandle handle, WinmmHeader& header) override
    {
        // Already prepared: a second MIDIHDR would overwrite the pointer to the first and leak it.
        if (header.native)
            return MMSYSERR_NOERROR;
        // The parentheses zero the structure; winmm requires dwFlags to be 0 before preparing.
        auto native = std::make_unique<MIDIHDR>();
        native->lpData = reinterpret_cast<LPSTR>(header.lpData);
        native->dwBufferLength = header.dwBufferLength;
        native->dwBytesRecorded = header.dwBufferLength;
        // This stores the address of `header` itself, so the caller must not move or free it while
        // winmm can still report the buffer done.
        native->dwUser = reinterpret_cast<DWORD_PTR>(&header);
        const MMRESULT result = ::midiOutPrepareHeader(out(handle), native.get(), sizeof(MIDIHDR));
        // Ownership passes to `header` only on success; after a refusal the unique_ptr frees the
        // MIDIHDR and native stays null.
        if (result == MMSYSERR_NOERROR)
            header.native = native.release();
        return result;
    }

    unsigned midiOutLongMsg(WinmmHandle handle, WinmmHeader& header) override
    {
        if (!header.native)
            return MIDIERR_UNPREPARED;
        return ::midiOutLongMsg(out(handle), static_cast<MIDIHDR*>(header.native), sizeof(MIDIHDR));
    }

    unsigned midiOutShortMsg(WinmmHandle handle, std::uint32_t message) override
    {
        return ::midiOutShortMsg(out(handle), message);
    }

    unsigned midiOutUnprepareHeader(WinmmHandle handle, WinmmHeader& header) override
    {
        // Never prepared, or already unprepared: repeating the call succeeds and does nothing.
        if (!header.native)
            return MMSYSERR_NOERROR;
        auto* native = static_cast<MIDIHDR*>(header.native);
        const MMRESULT result = ::midiOutUnprepareHeader(out(handle), native, sizeof(MIDIHDR));
        // On a refusal such as MIDIERR_STILLPLAYING the MIDIHDR is kept, since the driver may
        // still be using it, and the caller can try again with the same header.
        if (result == MMSYSERR_NOERROR) {
            delete native;
            header.native = nullptr;
        }
        return result;
    }

    unsigned midiOutReset(WinmmHandle handle) override { return ::midiOutReset(out(handle)); }

    unsigned midiOutClose(WinmmHandle handle) override
    {
        // Called without the lock, as winmm may send MOM_CLOSE from inside it. The Opened must
        // outlive that call, so it is erased only after success; a refused close keeps the entry
        // and its callback.
        const MMRESULT result = ::midiOutClose(out(handle));
        // winmm calls back no more once the close has returned.
        if (result == MMSYSERR_NOERROR) {
            std::lock_guard lock(m_mutex);
            m_opened.erase(handle);
        }
        return result;
    }

private:
    // Gives the callback a fixed heap address that fits in winmm's instance parameter.
    struct Opened {
        Callback callback;
    };

    static HMIDIOUT out(WinmmHandle handle) { return reinterpret_cast<HMIDIOUT>(handle); }

    // winmm's thread, or inside a call. It may not call winmm: the callback
    // only records the message and wakes a waiting sender.
    static void CALLBACK onMessage(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                   DWORD_PTR)
    {
        auto* opened = reinterpret_cast<Opened*>(instance);
        if (!opened || !opened->callback)
            return;
        WinmmHeader* header = nullptr;
        // Only MOM_DONE carries a MIDIHDR in its first parameter; dwUser, set when preparing,
        // leads back to the caller's header. Other messages pass a null header.
        if (message == MOM_DONE && first)
            header = reinterpret_cast<WinmmHeader*>(reinterpret_cast<MIDIHDR*>(first)->dwUser);
        opened->callback(message, header);
    }

    // Guards the map alone. onMessage does not take it, reaching its Opened through the instance
    // value instead.
    std::mutex m_mutex;
    std::map<WinmmHandle, std::unique_ptr<Opened>> m_opened;
};

} // namespace

std::unique_ptr<WinmmApi> makeRealWinmmApi()
{
    return std::make_unique<RealWinmmApi>();
}

} // namespace korvan
