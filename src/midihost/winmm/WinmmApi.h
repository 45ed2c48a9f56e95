#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvan {

// The Windows multimedia MIDI output calls that WinmmMidiSystem makes, one
// method per call, in portable types. The real binding (WinmmApiReal.cpp)
// passes each straight to winmm; tests put a scripted fake in its place.
// Every call returns winmm's own result code (0, MMSYSERR_*, MIDIERR_*).
// Calls may come from several threads at once, as winmm allows.

// An open winmm device (HMIDIOUT); 0 means none.
using WinmmHandle = std::uintptr_t;

// MIDIOUTCAPSW with the name as UTF-16 text.
struct WinmmOutCaps {
    std::uint16_t wMid = 0;
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;
    std::u16string szPname; // up to the NUL, at most 31 units
    std::uint16_t wTechnology = 0;
    std::uint16_t wVoices = 0;
    std::uint16_t wNotes = 0;
    std::uint16_t wChannelMask = 0;
    std::uint32_t dwSupport = 0;
};

// One system exclusive buffer handed to winmm. It must stay where it is from
// prepare until unprepare has succeeded. `native` belongs to the binding: the
// real one keeps the MIDIHDR it made for this buffer there.
struct WinmmHeader {
    std::uint8_t* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    void* native = nullptr;
};

class WinmmApi {
public:
    // Called from any thread (winmm's own, or from inside a call) with
    // MOM_OPEN, MOM_CLOSE or MOM_DONE (the values of MmMomOpen, MmMomClose and
    // MmMomDone) and, for MOM_DONE, the header that winmm has finished with.
    // Like winmm's callback function, it must not call back into winmm.
    using Callback = std::function<void(unsigned message, WinmmHeader* header)>;

    virtual ~WinmmApi() = default;

    virtual unsigned midiOutGetNumDevs() = 0;
    virtual unsigned midiOutGetDevCapsW(unsigned device, WinmmOutCaps& caps) = 0;
    // `callback` is kept until midiOutClose of the handle has succeeded.
    virtual unsigned midiOutOpen(WinmmHandle& handle, unsigned device, Callback callback) = 0;
    virtual unsigned midiOutPrepareHeader(WinmmHandle handle, WinmmHeader& header) = 0;
    // Queues the buffer and returns; MOM_DONE follows once winmm is done with it.
    virtual unsigned midiOutLongMsg(WinmmHandle handle, WinmmHeader& header) = 0;
    // One channel or system message, packed with its status in the low byte.
    virtual unsigned midiOutShortMsg(WinmmHandle handle, std::uint32_t message) = 0;
    virtual unsigned midiOutUnprepareHeader(WinmmHandle handle, WinmmHeader& header) = 0;
    // Ends the buffer in progress: winmm returns it through MOM_DONE.
    virtual unsigned midiOutReset(WinmmHandle handle) = 0;
    virtual unsigned midiOutClose(WinmmHandle handle) = 0;
};

#ifdef _WIN32
// The binding over winmm itself.
std::unique_ptr<WinmmApi> makeRealWinmmApi();
#endif

} // namespace korvan
