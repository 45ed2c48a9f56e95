#include "midi/MidiOut.h"

#include "midi/MidiMessages.h"
#include "prompts/Prompts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace korvan {

namespace {

constexpr unsigned HeaderSize = sizeof(MidiHdr);
constexpr std::uint16_t CallbackBlockSize = 16;

std::uint16_t clampCount(unsigned count)
{
    return static_cast<std::uint16_t>(std::min<unsigned>(count, 0xFFFF));
}

// What of the buffer of `header` went out when its first `sentBytes` bytes
// did: the messages that lie whole within them.
SendShortfall shortfallOf(const MidiHdr& header, std::size_t sentBytes)
{
    SendShortfall shortfall;
    shortfall.bytes = header.lpData ? header.dwBufferLength : 0;
    shortfall.bytesSent = std::min(sentBytes, shortfall.bytes);
    std::vector<MidiMessage> messages;
    std::vector<std::size_t> ends;
    std::size_t offset = 0;
    if (shortfall.bytes > 0 && frameMidiMessages(header.lpData, shortfall.bytes, messages, offset,
                                                 &ends) == MidiError::NoError) {
        shortfall.messages = ends.size();
        shortfall.messagesSent = static_cast<std::size_t>(
            std::upper_bound(ends.begin(), ends.end(), shortfall.bytesSent) - ends.begin());
        // Part of a message is none of it.
        shortfall.bytesSent = shortfall.messagesSent == 0 ? 0 : ends[shortfall.messagesSent - 1];
    }
    return shortfall;
}

// The codes that say the port, its server or our connection to it has gone.
bool portWentAway(MidiResult code)
{
    return code == MidiError::NoDevice || code == MidiError::ConnectionRemoved ||
           code == MidiError::NoDriver;
}

std::string countOf(std::size_t sent, std::size_t all, const char* one, const char* many)
{
    return std::to_string(sent) + " of " + std::to_string(all) + " " + (all == 1 ? one : many);
}

} // namespace

std::string describeShortfall(const SendShortfall& shortfall, MidiResult code)
{
    return countOf(shortfall.messagesSent, shortfall.messages, "message", "messages") + " (" +
           countOf(shortfall.bytesSent, shortfall.bytes, "byte", "bytes") + ") were sent before " +
           (portWentAway(code) ? "the port went away" : "the send failed");
}

TMyMidiHdr::TMyMidiHdr(std::uint16_t size)
{
    if (size == 0)
        return;
    if (void* block = AllocSharedBlock(HeaderSize, HeaderBlockHandle)) {
        HeaderBlock = new (block) MidiHdr;
    }
    DataBlock = static_cast<std::uint8_t*>(AllocSharedBlock(size, DataBlockHandle));
    if (HeaderBlock && DataBlock) {
        HeaderBlock->lpData = DataBlock;
        HeaderBlock->dwBufferLength = size;
    }
}

TMyMidiHdr::~TMyMidiHdr()
{
    FreeSharedBlock(HeaderBlockHandle);
    FreeSharedBlock(DataBlockHandle);
}

TMidiOutput::TMidiOutput(MessageWindows& windows, MidiSystem& system, Prompts& prompts)
    : m_system(system), m_prompts(prompts)
{
    m_PortClosed = true;
    m_PortCount = clampCount(m_system.midiOutGetNumDevs());
    // The hidden window hands the system's posted messages, on the thread
    // that made the component, to PortMessageHandler.
    m_PortWindow =
        windows.create([this](unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) {
            PortMessageHandler(message, wParam, lParam);
        });
}

TMidiOutput::~TMidiOutput()
{
    if (!m_PortClosed)
        ClosePort();
    // An open still under way posts nothing more; one that has posted its
    // answer already is closed as that answer is handled below.
    if (m_openPending) {
        m_system.midiOutForget(m_PortWindow.get());
        m_openUnwanted = true;
    }
    // The reset of the close has posted a completion for every buffer still
    // queued; handle them now, while the window still exists, so that each
    // buffer is released. The owner is going away, so its events are not raised.
    m_Onmidioutput = nullptr;
    m_OnSendFailed = nullptr;
    m_openDone = nullptr;
    m_held.clear();
    m_PortWindow->deliverPending();
    releaseCallbackBlock();
    m_PortWindow.reset();
}

void TMidiOutput::setDeviceID(int value)
{
    if (!m_PortClosed)
        throw EmidioutputError("Change to DeviceID while device was open");
    // A negative number is refused here too: the system takes unsigned port
    // numbers, and -1 would reach it as a huge one.
    const unsigned count = m_system.midiOutGetNumDevs();
    if (value < 0 || static_cast<unsigned>(value) >= count)
        throw EmidioutputError("Invalid device ID");
    m_DeviceID = value;

    MidiOutCaps caps;
    m_LastResult = m_system.midiOutGetDevCaps(static_cast<unsigned>(value), &caps, sizeof caps);
    if (m_LastResult != MidiError::NoError)
        throw EmidioutputError(ErrorTextOf(m_LastResult));

    // The record holds 31 characters; the port goes by its whole name.
    std::string name;
    if (m_system.midiOutGetPortName(static_cast<unsigned>(value), name) != MidiError::NoError)
        name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
    m_ProductName = std::move(name);
    m_CapsDriverVersion = caps.vDriverVersion;
    m_CapsTechnology = static_cast<std::uint8_t>(caps.wTechnology & 0xFF);
    m_CapsVoices = caps.wVoices;
    m_CapsNotes = caps.wNotes;
    m_CapsChannelMask = caps.wChannelMask;
    m_CapsSupport = caps.dwSupport;
}

void TMidiOutput::setProductName(const std::string& value)
{
    if (!m_PortClosed)
        throw EmidioutputError("Change to ProductName while device was open");

    // Ports may come or go between the search and the selection, which
    // counts them again; then the number found names another port, and the
    // search is made once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const unsigned count = m_system.midiOutGetNumDevs();
        unsigned found = count;
        for (unsigned k = 0; k < count; ++k) {
            MidiOutCaps caps;
            m_LastResult = m_system.midiOutGetDevCaps(k, &caps, sizeof caps);
            if (m_LastResult != MidiError::NoError) {
                m_prompts.warning("Could not find MIDI output device");
                continue;
            }
            std::string name;
            if (m_system.midiOutGetPortName(k, name) != MidiError::NoError)
                name.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
            if (name == value) {
                m_ProductName = value;
                found = k;
                break;
            }
        }
        if (m_ProductName != value)
            break;
        // With nothing found but the name already equal, `found` is the count
        // and the DeviceID setter refuses it.
        setDeviceID(found > static_cast<unsigned>(INT32_MAX) ? -1 : static_cast<int>(found));
        if (m_ProductName == value)
            return;
    }
    throw EmidioutputError("MIDI output Device " + value + " not installed");
}

std::vector<std::string> TMidiOutput::portNames()
{
    std::vector<std::string> names;
    const unsigned count = m_system.midiOutGetNumDevs();
    for (unsigned k = 0; k < count; ++k) {
        std::string name;
        if (m_system.midiOutGetPortName(k, name) == MidiError::NoError)
            names.push_back(std::move(name));
    }
    return names;
}

void TMidiOutput::releaseCallbackBlock()
{
    if (m_CallbackBlock) {
        FreeSharedBlock(m_CallbackBlock[0]);
        m_CallbackBlock = nullptr;
    }
}

bool TMidiOutput::takeCallbackBlock()
{
    if (!m_CallbackBlock) {
        SharedBlockHandle handle = 0;
        void* block = AllocSharedBlock(CallbackBlockSize, handle);
        if (!block)
            return false;
        m_CallbackBlock = static_cast<std::uint32_t*>(block);
        m_CallbackBlock[0] = handle;
    }
    // Nothing reads the block back; the window's identity is kept in its
    // low 32 bits only.
    m_CallbackBlock[2] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_PortWindow.get()));
    return true;
}

void TMidiOutput::openFailed(MidiResult code)
{
    // The reason is told beside it, a port that another program holds too:
    // the user can close that program or pick another port.
    std::string text = "Could not access MIDI output device\n" + ErrorTextOf(code);
    m_prompts.warning(text);
    m_PortClosed = true;
    m_OpenSucceeded = false;
}

bool TMidiOutput::OpenPort()
{
    try {
        if (!takeCallbackBlock())
            return false;
        MidiOutHandle handle = 0;
        m_LastResult =
            m_system.midiOutOpen(&handle, static_cast<unsigned>(m_DeviceID), m_PortWindow.get(),
                                 reinterpret_cast<std::uintptr_t>(m_CallbackBlock));
        if (m_LastResult != MidiError::NoError) {
            openFailed(m_LastResult);
            return false;
        }
        m_PortHandle = handle;
        m_PortClosed = false;
        m_OpenSucceeded = true;
        return true;
    } catch (...) {
        releaseCallbackBlock();
        return false;
    }
}

void TMidiOutput::openPortLater(TOpenDone done)
{
    if (m_openPending)
        throw EmidioutputError("An open of the MIDI output device is still under way");
    if (!takeCallbackBlock()) {
        if (done)
            done(false);
        return;
    }
    m_openPending = true;
    m_openUnwanted = false;
    m_openDone = std::move(done);
    m_system.midiOutOpenLater(static_cast<unsigned>(m_DeviceID), m_PortWindow.get(),
                              reinterpret_cast<std::uintptr_t>(m_CallbackBlock));
}

void TMidiOutput::opened(MidiOutHandle handle, MidiResult result)
{
    m_openPending = false;
    TOpenDone done = std::move(m_openDone);
    m_openDone = nullptr;
    bool ok = false;
    if (m_openUnwanted) {
        if (handle && m_system.midiOutReset(handle) == MidiError::NoError)
            m_system.midiOutClose(handle);
    } else {
        m_LastResult = result;
        ok = result == MidiError::NoError;
        if (!ok) {
            openFailed(result);
        } else {
            m_PortHandle = handle;
            m_PortClosed = false;
            m_OpenSucceeded = true;
            sendHeld();
        }
    }
    if (done)
        done(ok);
    // Held messages wait for an open that `done` started; with none, they
    // have no port to go to.
    if (!m_openPending)
        m_held.clear();
}

void TMidiOutput::sendHeld()
{
    std::vector<std::unique_ptr<TMyMidiHdr>> held = std::exchange(m_held, {});
    for (auto& buffer : held) {
        // Refused by the port: none of it went out.
        const SendShortfall none =
            buffer->HeaderBlock ? shortfallOf(*buffer->HeaderBlock, 0) : SendShortfall{};
        try {
            handOver(std::move(buffer));
        } catch (const EmidioutputError&) {
            // Raised to nobody from here: the failure goes where a failure
            // after the hand-over goes.
            m_LastShortfall = none;
            if (m_OnSendFailed)
                m_OnSendFailed(this, m_LastResult);
        }
    }
}

void TMidiOutput::ClosePort()
{
    // What waited for the open ends with it, as the reset below ends what
    // is queued. (Closed from the open's own answer, no open is under way,
    // and the held messages wait for one started there.)
    if (m_openPending) {
        m_openUnwanted = true;
        m_held.clear();
    }
    if (!m_PortClosed) {
        m_LastResult = m_system.midiOutReset(m_PortHandle);
        if (m_LastResult == MidiError::NoError)
            m_LastResult = m_system.midiOutClose(m_PortHandle);
    }
    m_PortHandle = 0;
    m_PortClosed = true;
}

void TMidiOutput::SendLongMessage(const std::uint8_t* data, std::uint16_t length)
{
    auto buffer = std::make_unique<TMyMidiHdr>(length);
    if (length > 0 && (!buffer->HeaderBlock || !buffer->DataBlock))
        throw EmidioutputError(ErrorTextOf(MidiError::NoMemory));
    if (length > 0)
        std::memcpy(buffer->DataBlock, data, length);
    if (buffer->HeaderBlock)
        buffer->HeaderBlock->dwUser = reinterpret_cast<std::uintptr_t>(buffer.get());
    // The port has no handle until its open answers: a send that comes first
    // waits for it instead of failing on the order of two clicks.
    if (m_openPending && m_PortClosed) {
        m_held.push_back(std::move(buffer));
        return;
    }
    handOver(std::move(buffer));
}

void TMidiOutput::handOver(std::unique_ptr<TMyMidiHdr> buffer)
{
    m_LastResult = m_system.midiOutPrepareHeader(m_PortHandle, buffer->HeaderBlock, HeaderSize);
    if (m_LastResult != MidiError::NoError)
        throw EmidioutputError(ErrorTextOf(m_LastResult)); // the buffer is released here

    m_LastResult = m_system.midiOutLongMsg(m_PortHandle, buffer->HeaderBlock, HeaderSize);
    if (m_LastResult != MidiError::NoError) {
        // No completion will come for a refused buffer: release it now.
        m_system.midiOutUnprepareHeader(m_PortHandle, buffer->HeaderBlock, HeaderSize);
        throw EmidioutputError(ErrorTextOf(m_LastResult));
    }
    // From here on the system holds the buffer until its completion message.
    buffer.release();
}

bool TMidiOutput::PortMessageHandler(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam)
{
    if (message == MmMomOpen && m_openPending) {
        opened(wParam, static_cast<MidiResult>(lParam));
        return true;
    }
    if (message != MmMomDone)
        return false;

    auto* header = reinterpret_cast<MidiHdr*>(lParam);
    m_system.midiOutUnprepareHeader(m_PortHandle, header, HeaderSize);
    const auto failure = static_cast<MidiResult>(wParam);
    if (failure != MidiError::NoError) {
        m_LastResult = failure;
        m_LastShortfall = shortfallOf(*header, header->dwBytesRecorded);
    }
    delete reinterpret_cast<TMyMidiHdr*>(header->dwUser);
    if (m_Onmidioutput)
        m_Onmidioutput(this);
    if (failure != MidiError::NoError && m_OnSendFailed)
        m_OnSendFailed(this, failure);
    return true;
}

std::string TMidiOutput::ErrorTextOf(MidiResult code)
{
    auto buffer = std::make_unique<char[]>(MidiErrorTextCapacity);
    buffer[0] = '\0';
    if (m_system.midiOutGetErrorText(code, buffer.get(), MidiErrorTextCapacity) ==
        MidiError::NoError)
        return std::string(buffer.get(), strnlen(buffer.get(), MidiErrorTextCapacity));
    return "Specified error number is out of range";
}

} // namespace korvan
