/*
 * Offers a winmm-like MIDI output interface on top of the browser's Web MIDI ports, which the
 * page's script holds and these calls reach by id. Counting the ports takes a fresh listing, and
 * port numbers are indexes into the latest one, so it has to come before the calls that take a
 * number. Opened handles keep their own copy of the id and no longer depend on the listing. Long
 * messages are split, sent at once, and completed through the header.
 */
#include "midihost/webmidi/WebMidiSystem.h"

#include "midi/MidiMessages.h"
#include "midi/OpenPorts.h"
#include "midi/PortNames.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>

namespace korvan {

namespace {

// Lets the exported C function at the end find the object; set by the constructor and cleared by
// the destructor.
WebMidiSystem* g_system = nullptr;

// The page keeps the MIDIAccess (webmidi.js, handed to the program when it
// is made); these read it.
EM_JS(int, webMidiOutputCount, (), { return Module.midi.outputs().length; });
EM_JS(char*, webMidiOutputId, (int index),
      { return allocateUTF8(Module.midi.outputs()[index].id); });
EM_JS(char*, webMidiOutputName, (int index),
      { return allocateUTF8(Module.midi.outputs()[index].name || ""); });
EM_JS(int, webMidiConnected, (const char* id),
      { return Module.midi.connected(UTF8ToString(id)) ? 1 : 0; });
EM_JS(void, webMidiOpen, (const char* id), { Module.midi.open(UTF8ToString(id)); });
EM_JS(void, webMidiClose, (const char* id), { Module.midi.close(UTF8ToString(id)); });
// 0 when the browser took the message, otherwise our result code.
EM_JS(int, webMidiSend, (const char* id, const std::uint8_t* data, int length),
      { return Module.midi.send(UTF8ToString(id), HEAPU8.slice(data, data + length)); });

// Takes ownership of a string that allocateUTF8 put on the heap: copies it, then frees it. Null
// gives an empty string.
std::string taken(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

} // namespace

WebMidiSystem* webMidiSystem()
{
    return g_system;
}

WebMidiSystem::WebMidiSystem()
{
    g_system = this;
}

WebMidiSystem::~WebMidiSystem()
{
    for (const auto& [handle, open] : m_open.takeAll())
        webMidiClose(open->id.c_str());
    g_system = nullptr;
}

unsigned WebMidiSystem::midiOutGetNumDevs()
{
    const int count = webMidiOutputCount();
    std::vector<std::string> ids;
    std::vector<ListedName> names;
    for (int i = 0; i < count; ++i) {
        // The reference holds only for this pass, since the next emplace_back may move the
        // strings.
        const std::string& id = ids.emplace_back(taken(webMidiOutputId(i)));
        // A port is recognised by its id, not its index, so one that was listed before passes on
        // the name it was shown under, even if it has moved. A new one passes none.
        const auto before = std::find_if(m_listed.begin(), m_listed.end(),
                                         [&](const Listed& p) { return p.id == id; });
        names.push_back(
            {taken(webMidiOutputName(i)),
             before == m_listed.end() ? std::nullopt : std::optional<std::string>(before->name)});
    }
    const std::vector<std::string> shown = shownPortNames(names);
    // Replaced only now, because the loop above still looks up the earlier names in it.
    m_listed.clear();
    for (std::size_t i = 0; i < ids.size(); ++i)
        m_listed.push_back({ids[i], shown[i]});
    return static_cast<unsigned>(m_listed.size());
}

MidiResult WebMidiSystem::midiOutGetDevCaps(unsigned port, MidiOutCaps* caps, unsigned size)
{
    if (port >= m_listed.size())
        return MidiError::BadDeviceId;
    if (!caps || size < sizeof(MidiOutCaps))
        return MidiError::InvalidParameter;
    *caps = MidiOutCaps{};
    caps->wTechnology = ModPort;
    caps->wChannelMask = 0xFFFF;
    setCapsName(*caps, m_listed[port].name);
    return MidiError::NoError;
}

MidiResult WebMidiSystem::midiOutGetPortName(unsigned port, std::string& name)
{
    if (port >= m_listed.size())
        return MidiError::BadDeviceId;
    name = m_listed[port].name;
    return MidiError::NoError;
}

MidiResult WebMidiSystem::midiOutOpen(MidiOutHandle* handle, unsigned port, MessageWindow* target,
                                      std::uintptr_t)
{
    if (!handle)
        return MidiError::InvalidParameter;
    *handle = 0;
    if (port >= m_listed.size())
        return MidiError::BadDeviceId;
    const std::string& id = m_listed[port].id;
    // The listing may be older than the page's state: a port can have gone since it was counted.
    if (!webMidiConnected(id.c_str()))
        return MidiError::NoDevice;
    webMidiOpen(id.c_str());
    *handle = m_open.add(std::make_unique<Open>(Open{id, target}));
    return MidiError::NoError;
}

void WebMidiSystem::midiOutWatch(std::function<void()> changed)
{
    m_changed = std::move(changed);
}

void WebMidiSystem::portsChanged()
{
    // The listing is not refreshed here; old port numbers keep their meaning until
    // midiOutGetNumDevs runs again.
    if (m_changed)
        m_changed();
}

MidiResult WebMidiSystem::midiOutReset(MidiOutHandle handle)
{
    // Every buffer is done as soon as the browser has taken it.
    return m_open.with(handle, [](Open&) { return MidiError::NoError; });
}

MidiResult WebMidiSystem::midiOutClose(MidiOutHandle handle)
{
    std::string id;
    // The id is copied out while the entry still exists, as it is needed after the handle is gone.
    // If closing is refused, the page's port is left alone.
    if (const MidiResult result = m_open.close(handle, [&](Open& open) {
            id = open.id;
            return MidiError::NoError;
        }))
        return result;
    // Several handles may share one port of the page. With two on the same id, closing the first
    // leaves the port open, and closing the second closes it.
    if (!m_open.any([&](const Open& other) { return other.id == id; }))
        webMidiClose(id.c_str());
    return MidiError::NoError;
}

MidiResult WebMidiSystem::midiOutPrepareHeader(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    return m_open.prepare(handle, header, size);
}

MidiResult WebMidiSystem::midiOutLongMsg(MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    return m_open.longMessage(handle, header, size, [&](Open& open) {
        FramedBuffer framed;
        // A buffer that cannot be framed is refused here, before anything is sent and without
        // finishing the header.
        if (const MidiResult result = frameHeader(*header, framed))
            return result;
        MidiResult result = MidiError::NoError;
        std::size_t sent = 0;
        for (const MidiMessage& message : framed.messages) {
            // The script's slice() copies the bytes out of the heap, so the page does not depend
            // on this buffer afterwards.
            result = static_cast<MidiResult>(
                webMidiSend(open.id.c_str(), message.data(), static_cast<int>(message.size())));
            // If the second of three messages is refused, the third is not tried, sent stays 1,
            // and the header is finished with that error and the byte count for one message.
            if (result != MidiError::NoError)
                break;
            ++sent;
        }
        // The completion comes through the message window's queue, later.
        finishHeader(open.target, *header, result, framed.bytesOf(sent, header->dwBufferLength));
        // A failed send is reported through the header's completion, not here: the call itself did
        // accept the buffer.
        return MidiError::NoError;
    });
}

MidiResult WebMidiSystem::midiOutUnprepareHeader(MidiOutHandle handle, MidiHdr* header,
                                                 unsigned size)
{
    return m_open.unprepare(handle, header, size);
}

} // namespace korvan

// Called from the page's script, so it has C linkage and is kept by the linker. It does nothing
// while no system exists.
extern "C" EMSCRIPTEN_KEEPALIVE void korvan_midi_ports_changed()
{
    if (korvan::WebMidiSystem* system = korvan::webMidiSystem())
        system->portsChanged();
}
