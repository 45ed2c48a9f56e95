#pragma once

#include "midi/MidiSystem.h"
#include "midi/SharedBlock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan {

class Prompts;

// Raised by the port component; carries the message text and nothing else.
class EmidioutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much of a long message went out before it failed: its complete MIDI
// messages and its bytes, those sent from the start and all of them.
struct SendShortfall {
    std::size_t messagesSent = 0;
    std::size_t messages = 0;
    std::size_t bytesSent = 0;
    std::size_t bytes = 0;
    friend bool operator==(const SendShortfall&, const SendShortfall&) = default;
};

// What went out of a failed long message, in words, without a full stop:
// "5 of 301 messages (15 of 1024 bytes) were sent before the port went away"
// where `code` says that the port went away, "... before the send failed"
// for any other failure.
std::string describeShortfall(const SendShortfall& shortfall, MidiResult code);

// The buffer of one long message: a header block and a data block, both
// shared blocks, both released when the object is destroyed.
class TMyMidiHdr {
public:
    // Takes a zero-filled header block and an n-byte zero-filled data block;
    // for n == 0 nothing is taken. A block that cannot be had stays null.
    explicit TMyMidiHdr(std::uint16_t size);
    ~TMyMidiHdr();
    TMyMidiHdr(const TMyMidiHdr&) = delete;
    TMyMidiHdr& operator=(const TMyMidiHdr&) = delete;

    SharedBlockHandle HeaderBlockHandle = 0;
    MidiHdr* HeaderBlock = nullptr;
    SharedBlockHandle DataBlockHandle = 0;
    std::uint8_t* DataBlock = nullptr;
};

// The MIDI output port component: selects one output port by number or by
// name, opens it, sends long messages and closes it. Completions come back
// as messages posted to its hidden PortWindow, handled on the thread that
// made it.
class TMidiOutput {
public:
    using TNotifyEvent = std::function<void(TMidiOutput* sender)>;
    // Told whether an open that openPortLater started worked.
    using TOpenDone = std::function<void(bool opened)>;
    // Told why a long message that the system had taken did not go out.
    using TSendFailed = std::function<void(TMidiOutput* sender, MidiResult code)>;

    // `system` and `prompts` must outlive the component; its hidden window
    // comes from `windows`.
    TMidiOutput(MessageWindows& windows, MidiSystem& system, Prompts& prompts);
    virtual ~TMidiOutput();
    TMidiOutput(const TMidiOutput&) = delete;
    TMidiOutput& operator=(const TMidiOutput&) = delete;

    virtual bool OpenPort();
    // OpenPort without waiting for the system: `done` runs on this thread
    // once the open has worked or failed, after the same warning and with
    // the same flags as OpenPort. One open at a time; a ClosePort while it
    // is under way closes the port again as soon as it opens.
    //
    // A long message sent while an open is under way is held, in order, and
    // handed to the port as soon as it opens, before `done` runs; a failure
    // then comes through OnSendFailed. When the open fails, and no further
    // open is started from `done`, the held messages end unsent: the open's
    // warning says why. ClosePort ends them too, as the reset ends the
    // messages still queued at an open port. Neither raises Onmidioutput
    // for them. The wait is bounded by the system's own limit on the open.
    void openPortLater(TOpenDone done);
    bool openPending() const { return m_openPending; }
    // Long messages held for the open under way.
    std::size_t heldCount() const { return m_held.size(); }
    virtual void ClosePort();
    // Copies `length` bytes from `data` and hands them to the system (or
    // holds them while an open is under way, see openPortLater); returns
    // without waiting for the transmission. Raises EmidioutputError.
    virtual void SendLongMessage(const std::uint8_t* data, std::uint16_t length);

    int DeviceID() const { return m_DeviceID; }
    void setDeviceID(int value);
    const std::string& ProductName() const { return m_ProductName; }
    void setProductName(const std::string& value);

    std::string ErrorTextOf(MidiResult code);
    // The names of the system's ports now, in port-number order; changes
    // nothing of the selection.
    std::vector<std::string> portNames();
    // The hidden window's procedure; true when the message was handled here.
    bool PortMessageHandler(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam);

    const TNotifyEvent& Onmidioutput() const { return m_Onmidioutput; }
    void setOnmidioutput(TNotifyEvent handler) { m_Onmidioutput = std::move(handler); }
    // Raised after the buffer of a failed long message has been released
    // (and after Onmidioutput); LastResult then holds the code, and
    // LastShortfall how much of that message had gone out.
    void setOnSendFailed(TSendFailed handler) { m_OnSendFailed = std::move(handler); }
    const SendShortfall& LastShortfall() const { return m_LastShortfall; }

    bool OpenSucceeded() const { return m_OpenSucceeded; }
    void setOpenSucceeded(bool value) { m_OpenSucceeded = value; }

    std::uint16_t PortCount() const { return m_PortCount; }
    MidiResult LastResult() const { return m_LastResult; }
    std::uint32_t CapsDriverVersion() const { return m_CapsDriverVersion; }
    std::uint8_t CapsTechnology() const { return m_CapsTechnology; }
    std::uint16_t CapsVoices() const { return m_CapsVoices; }
    std::uint16_t CapsNotes() const { return m_CapsNotes; }
    std::uint16_t CapsChannelMask() const { return m_CapsChannelMask; }
    std::uint32_t CapsSupport() const { return m_CapsSupport; }

    MessageWindow* PortWindow() const { return m_PortWindow.get(); }
    MidiOutHandle PortHandle() const { return m_PortHandle; }
    bool PortClosed() const { return m_PortClosed; }
    const std::uint32_t* CallbackBlock() const { return m_CallbackBlock; }

private:
    void releaseCallbackBlock();
    bool takeCallbackBlock();
    void openFailed(MidiResult code);
    void opened(MidiOutHandle handle, MidiResult result);
    void handOver(std::unique_ptr<TMyMidiHdr> buffer);
    void sendHeld();

    MidiSystem& m_system;
    Prompts& m_prompts;

    std::unique_ptr<MessageWindow> m_PortWindow;
    int m_DeviceID = 0;
    MidiOutHandle m_PortHandle = 0;
    bool m_PortClosed = true;
    std::uint32_t* m_CallbackBlock = nullptr;
    MidiResult m_LastResult = 0;
    SendShortfall m_LastShortfall;
    std::uint32_t m_CapsDriverVersion = 0;
    std::string m_ProductName;
    std::uint8_t m_CapsTechnology = 0;
    std::uint16_t m_CapsVoices = 0;
    std::uint16_t m_CapsNotes = 0;
    std::uint16_t m_CapsChannelMask = 0;
    std::uint32_t m_CapsSupport = 0;
    std::uint16_t m_PortCount = 0;
    TNotifyEvent m_Onmidioutput;
    TSendFailed m_OnSendFailed;
    bool m_OpenSucceeded = false;
    bool m_openPending = false;
    bool m_openUnwanted = false; // closed while the open was under way
    TOpenDone m_openDone;
    std::vector<std::unique_ptr<TMyMidiHdr>> m_held; // sent during the open under way
};

} // namespace korvan
