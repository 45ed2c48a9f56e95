// The window's side of the MIDI output: the port list, the enabling of the
// send controls, the port switch and the send command. Errors of the port
// component are not caught here; they end the handler and reach the guard.
//
// Beyond start-up the window never waits for the MIDI system: a switch opens
// the new port in the background and finishes when the answer comes (a send
// made meanwhile goes out with that answer); the list follows the ports that
// come and go, and a port that goes is waited for until it comes back; the
// port the user last chose is remembered between runs.
#include "form/FormBehaviour.h"

#include "form/FormTexts.h"

#include "lines/EntryView.h"
#include "lines/LineTable.h"
#include "midi/MidiOut.h"
#include "send/SendTelegram.h"
#include "send/SysExFile.h"
#include "telegram/Telegram.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan::form {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Ports that every system of a kind has and that lead to no unit: the ALSA
// sequencer's "Midi Through" (it only passes bytes on to what is connected
// to it) and Windows' software synthesizer. Opened on their own only when
// nothing else is there.
bool leadsNowhere(std::string_view name)
{
    return name.starts_with("Midi Through") || name == "Microsoft GS Wavetable Synth";
}

// The index of the first name that leads somewhere, or of the first one when
// none does; names.size() when there are none.
std::size_t firstThatLeadsSomewhere(const std::vector<std::string>& names)
{
    const auto found = std::find_if(names.begin(), names.end(),
                                    [](const std::string& name) { return !leadsNowhere(name); });
    return found != names.end() ? static_cast<std::size_t>(found - names.begin()) : 0;
}

} // namespace

std::string FormBehaviour::selectedPortName() const
{
    const int selected = m_view.selectedPort();
    if (selected < 0 || static_cast<std::size_t>(selected) >= m_listed.size())
        return {};
    return m_listed[static_cast<std::size_t>(selected)].name;
}

void FormBehaviour::portSteps()
{
    m_listed.clear();
    m_view.setPortList(m_listed, -1);
    if (m_midiOutput->PortCount() == 0) {
        m_prompts.information("No MIDI devices detected.");
        m_midiOutput->setOpenSucceeded(false);
        return;
    }
    const std::string remembered = m_portMemory.rememberedPort();
    int first = -1;
    try {
        for (int k = 0; k < m_midiOutput->PortCount(); ++k) {
            m_midiOutput->setDeviceID(k);
            const std::string& name = m_midiOutput->ProductName();
            m_listed.push_back({name, name});
            m_knownPorts.push_back(name);
            // The port the user chose in an earlier run comes first.
            if (!remembered.empty() && name == remembered)
                first = k;
        }
    } catch (...) {
        // What was listed stays, with no entry selected.
        m_view.setPortList(m_listed, -1);
        throw;
    }
    // Else the first port that leads somewhere; the list keeps its order.
    if (first < 0)
        first = static_cast<int>(firstThatLeadsSomewhere(m_knownPorts));
    m_view.setPortList(m_listed, first);
    m_chosenPort = selectedPortName();
    OpenDevs();
    m_portWasOpen = !m_midiOutput->PortClosed();
}

void FormBehaviour::enablingStep()
{
    const bool portOpen = m_midiOutput->OpenSucceeded();
    m_view.setSendControls(portOpen);
    m_view.setPortListEnabled(portOpen);
}

void FormBehaviour::OpenDevs()
{
    // Names are whole and tagged apart by the system, so each entry leads to
    // its own port.
    m_midiOutput->setProductName(selectedPortName());
    // A failed open has shown its warning and left OpenSucceeded false.
    m_midiOutput->OpenPort();
}

void FormBehaviour::CloseDevs()
{
    // An open still under way is closed again as soon as it opens.
    if (m_midiOutput->OpenSucceeded() || m_midiOutput->openPending())
        m_midiOutput->ClosePort();
}

void FormBehaviour::cmbOutputChange()
{
    guarded([this] {
        const std::string name = selectedPortName();
        m_userChosePort = true;
        m_chosenPort = name;
        m_portMemory.rememberPort(name);
        m_view.setBusy(true);
        CloseDevs();
        // The answer to the open under way starts this one.
        if (m_midiOutput->openPending())
            m_wantedPort = name;
        else
            startSwitch(name);
        tellIfPortNotRemembered();
    });
}

void FormBehaviour::tellIfPortNotRemembered()
{
    if (m_toldPortNotRemembered)
        return;
    const std::string why = m_portMemory.whyNotRemembered();
    if (why.empty())
        return;
    m_toldPortNotRemembered = true;
    m_prompts.warning(why);
}

void FormBehaviour::startSwitch(const std::string& name)
{
    try {
        m_midiOutput->setProductName(name);
        m_midiOutput->openPortLater([this](bool opened) {
            m_switchOpened = opened;
            guarded([this] { switchDone(); });
        });
    } catch (...) {
        // Back to the default also when the switch fails, before its error
        // box; no port is open now.
        m_view.setBusy(false);
        m_view.setSendControls(false);
        throw;
    }
}

void FormBehaviour::switchDone()
{
    if (m_wantedPort) {
        const std::string name = *std::exchange(m_wantedPort, std::nullopt);
        CloseDevs();
        startSwitch(name);
        return;
    }
    m_view.setBusy(false);
    // A port picked in place of one that had gone: the gone one leaves the
    // list.
    fillPortList(m_knownPorts, m_chosenPort);
    // A port that works again after one had gone brings sending back; after
    // a failed switch no port is open, and Send is off until one opens (the
    // list stays on, to pick another).
    if (m_switchOpened) {
        m_portWasOpen = true;
        m_view.setSendControls(true);
        m_view.setPortListEnabled(true);
    } else {
        m_view.setSendControls(false);
    }
}

void FormBehaviour::fillPortList(const std::vector<std::string>& names, const std::string& selected)
{
    m_listed.clear();
    int current = -1;
    for (const std::string& name : names) {
        if (name == selected)
            current = static_cast<int>(m_listed.size());
        m_listed.push_back({name, name});
    }
    // The chosen port has gone: it stays in the list, said to be gone, until
    // the user picks another or it comes back.
    if (!selected.empty() && current < 0) {
        current = static_cast<int>(m_listed.size());
        m_listed.push_back({selected, selected + " (gone)"});
    }
    m_view.setPortList(m_listed, current);
}

void FormBehaviour::portsChanged()
{
    guarded([this] {
        const std::vector<std::string> names = m_midiOutput->portNames();
        const std::vector<std::string> before = std::exchange(m_knownPorts, names);
        const auto appeared = [&](const std::string& name) {
            return !name.empty() && contains(names, name) && !contains(before, name);
        };
        fillPortList(names, m_chosenPort);

        if (!m_midiOutput->PortClosed() && !contains(names, m_midiOutput->ProductName())) {
            // The open port has gone: say so now, not at the next send, and
            // wait for that same port to come back.
            m_midiOutput->ClosePort();
            m_view.setSendControls(false);
        }
        if (m_midiOutput->openPending())
            return;
        std::vector<std::string> newNames;
        std::copy_if(names.begin(), names.end(), std::back_inserter(newNames), appeared);
        // A port opens on its own only where no choice of the user's stands
        // in its way: any other port that appears is only listed.
        const std::string remembered = m_portMemory.rememberedPort();
        // The port that leads nowhere, taken only because nothing else was
        // there (never the user's pick, now or in an earlier run), gives way
        // to the first new one that leads somewhere: the unit plugged in
        // later.
        const bool takenForWantOfOthers =
            !m_userChosePort && leadsNowhere(m_chosenPort) && m_chosenPort != remembered;
        const std::size_t better = firstThatLeadsSomewhere(newNames);
        if (!m_userChosePort && appeared(remembered) &&
            (m_midiOutput->PortClosed() || m_midiOutput->ProductName() != remembered)) {
            CloseDevs();
            openOnItsOwn(remembered);
        } else if (takenForWantOfOthers && better < newNames.size() &&
                   !leadsNowhere(newNames[better])) {
            CloseDevs();
            openOnItsOwn(newNames[better]);
        } else if (m_midiOutput->PortClosed() && appeared(m_chosenPort)) {
            openOnItsOwn(m_chosenPort);
        } else if (m_midiOutput->PortClosed() && !m_portWasOpen) {
            // None was open yet in this run: the first new one, as start-up
            // would have opened it.
            if (!newNames.empty())
                openOnItsOwn(newNames[firstThatLeadsSomewhere(newNames)]);
        }
    });
}

void FormBehaviour::openOnItsOwn(const std::string& name)
{
    m_chosenPort = name;
    fillPortList(m_knownPorts, name);
    m_midiOutput->setProductName(name);
    m_midiOutput->openPortLater([this](bool opened) {
        m_switchOpened = opened;
        guarded([this] { switchDone(); });
    });
}

namespace {

// A hex run whose bytes form no complete MIDI message is refused whole by
// the port; say where and why in the user's terms before anything is sent.
void refuseIncompleteRun(const LineTable& table, int firstLine, const std::vector<Byte>& run)
{
    const std::string problem = hexRunProblem(table, firstLine, run);
    if (!problem.empty())
        throw EmidioutputError(problem +
                               ". A hex run must form complete MIDI messages; nothing was sent.");
}

} // namespace

void FormBehaviour::sendTextToMIDI()
{
    // Said in the user's terms, not as the port's invalid handle. A port
    // whose open is under way takes the send with its answer.
    if (m_midiOutput->PortClosed() && !m_midiOutput->openPending()) {
        m_prompts.warning(NoPortOpenText);
        return;
    }
    const bool hex = m_entries.hexState();
    const std::vector<Byte> telegram = storeAndBuildTelegram(m_lines, hex);
    if (hex)
        refuseIncompleteRun(m_lines.lineTable(), m_lines.CurrentLine(), telegram);
    // At most TelegramCapacity bytes: the builder raises the range error
    // before a longer run gets here.
    if (!telegram.empty())
        m_midiOutput->SendLongMessage(telegram.data(), static_cast<std::uint16_t>(telegram.size()));
}

} // namespace korvan::form
