#include "midi/MidiOut.h"

#include "prompts/Prompts.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <new>

namespace korvan {

namespace {

constexpr unsigned HeaderSize = sizeof(MidiHdr);
constexpr std::uint16_t CallbackBlockSize = 16;

// The hidden window: receives the system's posted messages on the thread
// that made the component and hands them to PortMessageHandler.
class TPortWindow : public QObject {
public:
    explicit TPortWindow(TMidiOutput& owner) : m_owner(owner) {}

    bool event(QEvent* e) override
    {
        if (m_owner.PortMessageHandler(e))
            return true;
        return QObject::event(e);
    }

private:
    TMidiOutput& m_owner;
};

std::uint16_t ClampCount(unsigned count)
{
    return static_cast<std::uint16_t>(std::min<unsigned>(count, 0xFFFF));
}

} // namespace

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

TMidiOutput::TMidiOutput(QObject* owner, MidiSystem& system, Prompts& prompts)
    : QObject(owner), m_system(system), m_prompts(prompts)
{
    m_PortClosed = true;
    m_PortCount = ClampCount(m_system.midiOutGetNumDevs());
    m_PortWindow = std::make_unique<TPortWindow>(*this);
}

TMidiOutput::~TMidiOutput()
{
    if (!m_PortClosed)
        ClosePort();
    // The reset of the close has posted a completion for every buffer still
    // queued; handle them now, while the window still exists, so that each
    // buffer is released. The owner is going away, so its event is not raised.
    m_Onmidioutput = nullptr;
    QCoreApplication::sendPostedEvents(m_PortWindow.get(), MidiMessageEvent::eventType());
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

    m_ProductName.assign(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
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

    const unsigned count = m_system.midiOutGetNumDevs();
    unsigned found = count;
    for (unsigned k = 0; k < count; ++k) {
        MidiOutCaps caps;
        m_LastResult = m_system.midiOutGetDevCaps(k, &caps, sizeof caps);
        if (m_LastResult != MidiError::NoError) {
            m_prompts.warning(QStringLiteral("Could not find MIDI output device"));
            continue;
        }
        if (std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname)) == value) {
            m_ProductName = value;
            found = k;
            break;
        }
    }
    if (m_ProductName != value)
        throw EmidioutputError("MIDI output Device " + value + " not installed");
    // With nothing found but the name already equal, `found` is the count and
    // the DeviceID setter refuses it.
    setDeviceID(found > static_cast<unsigned>(INT32_MAX) ? -1 : static_cast<int>(found));
}

void TMidiOutput::releaseCallbackBlock()
{
    if (m_CallbackBlock) {
        FreeSharedBlock(m_CallbackBlock[0]);
        m_CallbackBlock = nullptr;
    }
}

bool TMidiOutput::OpenPort()
{
    try {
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

        MidiOutHandle handle = 0;
        m_LastResult =
            m_system.midiOutOpen(&handle, static_cast<unsigned>(m_DeviceID), m_PortWindow.get(),
                                 reinterpret_cast<std::uintptr_t>(m_CallbackBlock));
        if (m_LastResult != MidiError::NoError) {
            m_prompts.warning(QStringLiteral("Could not access MIDI output device"));
            m_PortClosed = true;
            m_OpenSucceeded = false;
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

void TMidiOutput::ClosePort()
{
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

bool TMidiOutput::PortMessageHandler(QEvent* message)
{
    if (message->type() != MidiMessageEvent::eventType())
        return false;
    auto* m = static_cast<MidiMessageEvent*>(message);
    if (m->message() != MmMomDone)
        return false;

    auto* header = reinterpret_cast<MidiHdr*>(m->lParam());
    m_system.midiOutUnprepareHeader(m_PortHandle, header, HeaderSize);
    delete reinterpret_cast<TMyMidiHdr*>(header->dwUser);
    if (m_Onmidioutput)
        m_Onmidioutput(this);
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
