// TMidiOutput over the simulated MIDI system: selection, open, close, long
// messages and their buffers, and every failure the component reports.

#include "RaisedBy.h"
#include "RecordingPrompts.h"
#include "SimulatedMidiSystem.h"
#include "midi/MidiOut.h"
#include "midi/SharedBlock.h"
#include "prompts/Prompts.h"
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

using namespace korvan;

namespace {

// Stateless: the hidden windows it makes live on without it.
korvan::QtMessageWindows portWindows;

SimulatedMidiSystem::Port port(const std::string& name, std::uint16_t voices = 0)
{
    SimulatedMidiSystem::Port p;
    p.name = name;
    p.voices = voices;
    p.notes = std::uint16_t(voices * 2);
    p.driverVersion = 0x0500u + voices;
    p.technology = std::uint16_t(0x0700 + voices); // only the low byte is kept
    p.channelMask = std::uint16_t(0x00F0 + voices);
    p.support = 0x10u + voices;
    return p;
}

// What the component shows of its selected port.
struct Selection {
    int id;
    std::string name;
    std::uint32_t driverVersion;
    std::uint8_t technology;
    std::uint16_t voices, notes, channelMask;
    std::uint32_t support;
    bool operator==(const Selection&) const = default;
};

Selection selection(const TMidiOutput& o)
{
    return {o.DeviceID(),   o.ProductName(), o.CapsDriverVersion(), o.CapsTechnology(),
            o.CapsVoices(), o.CapsNotes(),   o.CapsChannelMask(),   o.CapsSupport()};
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed = 1)
{
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(seed + i);
    return b;
}

void deliverCompletions()
{
    QtMessageWindows::deliverAllPending();
}

template <typename F> QString raisedBy(F f)
{
    return raisedBy<EmidioutputError>(f);
}

} // namespace

class TestMidiOut : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdClosedWithPortCount();
    void deviceIdNamesPortsInOrder();
    void deviceIdRefused_data();
    void deviceIdRefused();
    void deviceIdCapabilityQueryFails();
    void productNameSelectsFirstPortOfThatName_data();
    void productNameSelectsFirstPortOfThatName();
    void productNameNotInstalled_data();
    void productNameNotInstalled();
    void productNameOfVanishedSelectedPort();
    void productNameSkipsPortWhoseQueryFails();
    void productNameWhileOpen();

    void openPassesWindowAndCallbackBlock();
    void openHeldByAnotherProgram();
    void openWithoutCallbackBlock();
    void closeResetsThenClosesOnce();
    void closeFailures_data();
    void closeFailures();

    void sendCopiesIntoOwnBufferAndReleasesIt();
    void twoBuffersInFlight();
    void closeWithPendingMessagesReleasesEach();
    void sendFailures_data();
    void sendFailures();
    void sendWithoutMemory();
    void destroyWithPendingReleasesEverything();
    void failedTransmissionIsReported();
    void openLater_data();
    void openLater();
    void sendDuringAnOpen_data();
    void sendDuringAnOpen();
    void heldMessagesWaitForTheNextOpen();
    void errorTextOf_data();
    void errorTextOf();

private:
    std::unique_ptr<SimulatedMidiSystem> sim;
    std::unique_ptr<RecordingPrompts> prompts;
    std::unique_ptr<TMidiOutput> out;
    std::size_t blocksBefore = 0;

    void make(std::vector<SimulatedMidiSystem::Port> ports)
    {
        out.reset();
        sim->ports = std::move(ports);
        out = std::make_unique<TMidiOutput>(portWindows, *sim, *prompts);
    }
    void openPort(int id)
    {
        out->setDeviceID(id);
        QVERIFY(out->OpenPort());
    }
};

void TestMidiOut::init()
{
    blocksBefore = liveSharedBlocks();
    sim = std::make_unique<SimulatedMidiSystem>();
    prompts = std::make_unique<RecordingPrompts>();
    make({port("Alpha", 1), port("Beta", 2), port("Gamma", 3)});
}

void TestMidiOut::cleanup()
{
    out.reset();
    failNextSharedBlockAllocations(0);
    // Whatever a test did, destroying the component leaves no block behind.
    QCOMPARE(liveSharedBlocks(), blocksBefore);
}

void TestMidiOut::createdClosedWithPortCount()
{
    QCOMPARE(out->PortCount(), 3);
    QVERIFY(out->PortClosed());
    QVERIFY(!out->OpenSucceeded());
    QCOMPARE(out->PortHandle(), MidiOutHandle(0));
    QVERIFY(out->PortWindow() != nullptr);
    QVERIFY(out->CallbackBlock() == nullptr);
    QCOMPARE(out->LastResult(), 0);
    QCOMPARE(selection(*out), (Selection{0, "", 0, 0, 0, 0, 0, 0}));

    make({});
    QCOMPARE(out->PortCount(), 0);
}

void TestMidiOut::deviceIdNamesPortsInOrder()
{
    QStringList names;
    for (int k = 0; k < out->PortCount(); ++k) {
        out->setDeviceID(k);
        names << QString::fromStdString(out->ProductName());
        const auto v = std::uint16_t(k + 1);
        QCOMPARE(selection(*out),
                 (Selection{k, out->ProductName(), 0x0500u + v, std::uint8_t(v), v,
                            std::uint16_t(2 * v), std::uint16_t(0xF0 + v), 0x10u + v}));
        QCOMPARE(out->LastResult(), 0);
    }
    QCOMPARE(names, (QStringList{"Alpha", "Beta", "Gamma"}));

    // The capability record holds 31 characters of a longer name; the port
    // still goes by its whole name, and is found by it.
    make({port(std::string(40, 'x'))});
    out->setDeviceID(0);
    QCOMPARE(out->ProductName(), std::string(40, 'x'));
    MidiOutCaps caps;
    QCOMPARE(sim->midiOutGetDevCaps(0, &caps, sizeof caps), MidiError::NoError);
    QCOMPARE(std::string(caps.szPname), std::string(31, 'x'));
    out->setDeviceID(0);
    out->setProductName(std::string(40, 'x'));
    QCOMPARE(out->DeviceID(), 0);
    QVERIFY(raisedBy([&] { out->setProductName(std::string(31, 'x')); }).endsWith("not installed"));
}

void TestMidiOut::deviceIdRefused_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("portsLeft");
    QTest::addColumn<QString>("message");

    QTest::addRow("port open") << 1 << true << 3 << "Change to DeviceID while device was open";
    QTest::addRow("equal to the count") << 3 << false << 3 << "Invalid device ID";
    QTest::addRow("far above the count") << 70000 << false << 3 << "Invalid device ID";
    QTest::addRow("negative") << -1 << false << 3 << "Invalid device ID";
    QTest::addRow("port gone since start-up") << 2 << false << 2 << "Invalid device ID";
}

void TestMidiOut::deviceIdRefused()
{
    QFETCH(int, value);
    QFETCH(bool, open);
    QFETCH(int, portsLeft);
    QFETCH(QString, message);

    openPort(0);
    if (!open)
        out->ClosePort();
    sim->ports.resize(std::size_t(portsLeft));
    const Selection before = selection(*out);
    const std::size_t capsQueries = sim->callCount("midiOutGetDevCaps");

    QCOMPARE(raisedBy([&] { out->setDeviceID(value); }), message);
    QCOMPARE(selection(*out), before);
    QCOMPARE(sim->callCount("midiOutGetDevCaps"), capsQueries);
    QCOMPARE(out->PortClosed(), !open);
}

void TestMidiOut::deviceIdCapabilityQueryFails()
{
    out->setDeviceID(0);
    sim->ports[1].capsResult = MidiError::NoDriver;
    const Selection before = selection(*out);

    QCOMPARE(raisedBy([&] { out->setDeviceID(1); }).toStdString(),
             std::string(midiErrorText(MidiError::NoDriver)));
    QCOMPARE(out->DeviceID(), 1); // the number is taken, the rest is not
    QCOMPARE(out->LastResult(), MidiError::NoDriver);
    Selection expected = before;
    expected.id = 1;
    QCOMPARE(selection(*out), expected);
}

void TestMidiOut::productNameSelectsFirstPortOfThatName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("id");

    QTest::addRow("third port") << QStringList{"Alpha", "Beta", "Gamma"} << "Gamma" << 2;
    QTest::addRow("two ports of one name") << QStringList{"x", "Same", "Same"} << "Same" << 1;
    QTest::addRow("name with blanks") << QStringList{"a", "Port 1 (out)"} << "Port 1 (out)" << 1;
}

void TestMidiOut::productNameSelectsFirstPortOfThatName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, wanted);
    QFETCH(int, id);

    std::vector<SimulatedMidiSystem::Port> ports;
    for (int i = 0; i < names.size(); ++i)
        ports.push_back(port(names[i].toStdString(), std::uint16_t(i + 1)));
    make(ports);

    out->setProductName(wanted.toStdString());
    QCOMPARE(out->DeviceID(), id);
    QCOMPARE(out->ProductName(), wanted.toStdString());
    QCOMPARE(out->CapsVoices(), id + 1);
    QVERIFY(prompts->texts(RecordingPrompts::Box::Warning).isEmpty());
}

void TestMidiOut::productNameNotInstalled_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("portsLeft");

    QTest::addRow("other letter case") << "gamma" << 3;
    QTest::addRow("a prefix of a name") << "Gam" << 3;
    QTest::addRow("a longer name") << "Gamma 2" << 3;
    QTest::addRow("no port at all") << "Alpha" << 0;
    QTest::addRow("port removed after start-up") << "Gamma" << 2;
}

void TestMidiOut::productNameNotInstalled()
{
    QFETCH(QString, wanted);
    QFETCH(int, portsLeft);

    out->setDeviceID(1);
    sim->ports.resize(std::size_t(portsLeft));
    const Selection before = selection(*out);

    QCOMPARE(raisedBy([&] { out->setProductName(wanted.toStdString()); }),
             "MIDI output Device " + wanted + " not installed");
    QCOMPARE(selection(*out), before);
}

void TestMidiOut::productNameOfVanishedSelectedPort()
{
    // The name is already the selected one, but its port has gone: the search
    // finds nothing and the number it hands on is the count.
    out->setDeviceID(2);
    sim->ports.pop_back();
    QCOMPARE(raisedBy([&] { out->setProductName("Gamma"); }), "Invalid device ID");
    QCOMPARE(out->DeviceID(), 2);
}

void TestMidiOut::productNameSkipsPortWhoseQueryFails()
{
    sim->ports[0].capsResult = MidiError::NoDriver;
    out->setProductName("Beta");
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not find MIDI output device"});
    QCOMPARE(out->DeviceID(), 1);
    QCOMPARE(out->LastResult(), 0);

    // Every failing port warns once, and the name may still be missing.
    prompts->shown.clear();
    sim->ports[2].capsResult = MidiError::NoMemory;
    QCOMPARE(raisedBy([&] { out->setProductName("Delta"); }),
             "MIDI output Device Delta not installed");
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning).size(), 2);
    QCOMPARE(out->LastResult(), MidiError::NoMemory); // the last port queried
}

void TestMidiOut::productNameWhileOpen()
{
    openPort(0);
    const std::size_t calls = sim->calls.size();
    QCOMPARE(raisedBy([&] { out->setProductName("Beta"); }),
             "Change to ProductName while device was open");
    QCOMPARE(out->DeviceID(), 0);
    QCOMPARE(out->ProductName(), "Alpha");
    QCOMPARE(sim->calls.size(), calls);
}

void TestMidiOut::openPassesWindowAndCallbackBlock()
{
    out->setDeviceID(2);
    const std::size_t blocks = liveSharedBlocks();
    QVERIFY(out->OpenPort());
    QVERIFY(!out->PortClosed());
    QVERIFY(out->OpenSucceeded());
    QVERIFY(out->PortHandle() != 0);
    QCOMPARE(liveSharedBlocks(), blocks + 1);

    const auto& open = sim->calls.back();
    QCOMPARE(open.function, "midiOutOpen");
    QCOMPARE(open.args[0], 2u);
    QCOMPARE(open.args[1], reinterpret_cast<std::uintptr_t>(out->PortWindow()));
    QCOMPARE(open.args[2], reinterpret_cast<std::uintptr_t>(out->CallbackBlock()));
    const std::uint32_t* block = out->CallbackBlock();
    QVERIFY(block[0] != 0);
    QCOMPARE(block[1], 0u);
    QCOMPARE(block[3], 0u);

    // One block serves every later open.
    const std::uint32_t* first = out->CallbackBlock();
    out->ClosePort();
    out->setDeviceID(0);
    QVERIFY(out->OpenPort());
    QCOMPARE(out->CallbackBlock(), first);
    QCOMPARE(liveSharedBlocks(), blocks + 1);
}

void TestMidiOut::openHeldByAnotherProgram()
{
    openPort(0);
    out->ClosePort();
    QVERIFY(out->OpenSucceeded());

    sim->ports[1].heldByOtherProgram = true;
    out->setDeviceID(1);
    QVERIFY(!out->OpenPort());
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not access MIDI output device"});
    QVERIFY(out->PortClosed());
    QVERIFY(!out->OpenSucceeded());
    QCOMPARE(out->LastResult(), MidiError::Allocated);

    // A free port opens again afterwards.
    out->setDeviceID(2);
    QVERIFY(out->OpenPort());
}

void TestMidiOut::openWithoutCallbackBlock()
{
    out->setOpenSucceeded(true);
    failNextSharedBlockAllocations(1);
    QVERIFY(!out->OpenPort());
    QVERIFY(out->PortClosed());
    QVERIFY(out->OpenSucceeded()); // the flags keep their values
    QVERIFY(out->CallbackBlock() == nullptr);
    QCOMPARE(sim->callCount("midiOutOpen"), 0u);
    QVERIFY(prompts->texts(RecordingPrompts::Box::Warning).isEmpty());

    QVERIFY(out->OpenPort());
}

void TestMidiOut::closeResetsThenClosesOnce()
{
    openPort(1);
    const MidiOutHandle handle = out->PortHandle();
    const std::size_t calls = sim->calls.size();
    out->ClosePort();
    QCOMPARE(sim->calls.size(), calls + 2);
    QCOMPARE(sim->calls[calls].function, "midiOutReset");
    QCOMPARE(sim->calls[calls].args[0], handle);
    QCOMPARE(sim->calls[calls + 1].function, "midiOutClose");
    QCOMPARE(sim->calls[calls + 1].args[0], handle);
    QVERIFY(out->PortClosed());
    QVERIFY(out->OpenSucceeded());
    QCOMPARE(out->PortHandle(), MidiOutHandle(0));
    QCOMPARE(sim->openHandles(), 0u);

    // Closing a closed port calls nothing in the system.
    out->ClosePort();
    QCOMPARE(sim->calls.size(), calls + 2);
}

void TestMidiOut::closeFailures_data()
{
    QTest::addColumn<bool>("resetFails");
    QTest::addColumn<int>("closeCalls");

    QTest::addRow("reset fails: close not tried") << true << 0;
    QTest::addRow("close fails") << false << 1;
}

void TestMidiOut::closeFailures()
{
    QFETCH(bool, resetFails);
    QFETCH(int, closeCalls);

    openPort(0);
    (resetFails ? sim->failNextReset : sim->failNextClose) = MidiError::Unspecified;
    out->ClosePort();
    QCOMPARE(out->LastResult(), MidiError::Unspecified);
    QCOMPARE(sim->callCount("midiOutClose"), std::size_t(closeCalls));
    QVERIFY(out->PortClosed());
    QCOMPARE(out->PortHandle(), MidiOutHandle(0));
    QVERIFY(prompts->texts(RecordingPrompts::Box::Warning).isEmpty());
}

void TestMidiOut::sendCopiesIntoOwnBufferAndReleasesIt()
{
    openPort(0);
    int events = 0;
    TMidiOutput* sender = nullptr;
    out->setOnmidioutput([&](TMidiOutput* s) {
        ++events;
        sender = s;
    });
    const std::size_t blocks = liveSharedBlocks();
    std::vector<std::uint8_t> data = bytes(96);
    const std::vector<std::uint8_t> original = data;

    out->SendLongMessage(data.data(), 96);
    std::fill(data.begin(), data.end(), 0); // the caller may reuse its buffer at once

    QCOMPARE(liveSharedBlocks(), blocks + 2);
    QCOMPARE(sim->sent.size(), 1u);
    QCOMPARE(sim->sent[0].bytes, original);
    const auto& longMsg = sim->calls.back();
    QCOMPARE(longMsg.function, "midiOutLongMsg");
    QCOMPARE(longMsg.args[0], out->PortHandle());
    QCOMPARE(longMsg.args[2], sizeof(MidiHdr));
    auto* header = reinterpret_cast<MidiHdr*>(longMsg.args[1]);
    QCOMPARE(header->dwBufferLength, 96u);
    QVERIFY(std::equal(original.begin(), original.end(), header->lpData));
    auto* buffer = reinterpret_cast<TMyMidiHdr*>(header->dwUser);
    QCOMPARE(buffer->HeaderBlock, header);
    QCOMPARE(buffer->DataBlock, header->lpData);
    QCOMPARE(sim->callCount("midiOutPrepareHeader"), 1u);

    deliverCompletions();
    QCOMPARE(events, 0); // nothing happens before the system reports it done

    QVERIFY(sim->completeNext());
    deliverCompletions();
    QCOMPARE(liveSharedBlocks(), blocks);
    QCOMPARE(events, 1);
    QCOMPARE(sender, out.get());
    QCOMPARE(sim->calls.back().function, "midiOutUnprepareHeader");
    QCOMPARE(sim->calls.back().args[1], reinterpret_cast<std::uintptr_t>(header));
}

void TestMidiOut::twoBuffersInFlight()
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    const std::size_t blocks = liveSharedBlocks();

    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(1024, 7).data(), 1024);
    QCOMPARE(sim->pendingCount(), 2u);
    QCOMPARE(liveSharedBlocks(), blocks + 4);
    QCOMPARE(sim->sent[1].bytes, bytes(1024, 7));

    sim->completeNext();
    deliverCompletions();
    QCOMPARE(liveSharedBlocks(), blocks + 2);
    QCOMPARE(events, 1);
    sim->completeNext();
    deliverCompletions();
    QCOMPARE(liveSharedBlocks(), blocks);
    QCOMPARE(events, 2);
}

void TestMidiOut::closeWithPendingMessagesReleasesEach()
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    const std::size_t blocks = liveSharedBlocks();
    out->SendLongMessage(bytes(10).data(), 10);
    out->SendLongMessage(bytes(20).data(), 20);

    out->ClosePort();
    QCOMPARE(out->LastResult(), 0); // the reset ended both, so the close worked
    QVERIFY(out->PortClosed());
    QCOMPARE(sim->pendingCount(), 0u);
    QCOMPARE(events, 0); // their completions arrive after the close

    deliverCompletions();
    QCOMPARE(events, 2);
    QCOMPARE(liveSharedBlocks(), blocks);
}

void TestMidiOut::sendFailures_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("prepareFails");
    QTest::addColumn<int>("longMsgFails");
    QTest::addColumn<int>("code");

    QTest::addRow("closed port") << false << 0 << 0 << int(MidiError::InvalidHandle);
    QTest::addRow("prepare fails")
        << true << int(MidiError::NoMemory) << 0 << int(MidiError::NoMemory);
    QTest::addRow("long message fails")
        << true << 0 << int(MidiError::NotReady) << int(MidiError::NotReady);
    QTest::addRow("code without a text") << true << 0 << 999 << 999;
}

void TestMidiOut::sendFailures()
{
    QFETCH(bool, open);
    QFETCH(int, prepareFails);
    QFETCH(int, longMsgFails);
    QFETCH(int, code);

    if (open)
        openPort(0);
    sim->failNextPrepare = MidiResult(prepareFails);
    sim->failNextLongMsg = MidiResult(longMsgFails);
    const std::size_t blocks = liveSharedBlocks();

    const QString message = raisedBy([&] { out->SendLongMessage(bytes(96).data(), 96); });
    QCOMPARE(message.toStdString(), out->ErrorTextOf(MidiResult(code)));
    QCOMPARE(out->LastResult(), code);
    // No completion will come for a refused buffer; it is released at once.
    QCOMPARE(liveSharedBlocks(), blocks);
    QCOMPARE(sim->pendingCount(), 0u);
    QVERIFY(sim->sent.empty());

    if (open) { // the port still works afterwards
        out->SendLongMessage(bytes(3).data(), 3);
        QCOMPARE(sim->sent.size(), 1u);
    }
}

void TestMidiOut::sendWithoutMemory()
{
    openPort(0);
    const std::size_t blocks = liveSharedBlocks();
    for (int failing : {1, 2}) { // header block, or header and data block
        failNextSharedBlockAllocations(failing);
        QCOMPARE(raisedBy([&] { out->SendLongMessage(bytes(8).data(), 8); }).toStdString(),
                 out->ErrorTextOf(MidiError::NoMemory));
        QCOMPARE(liveSharedBlocks(), blocks);
        QCOMPARE(sim->callCount("midiOutPrepareHeader"), 0u);
    }
}

void TestMidiOut::destroyWithPendingReleasesEverything()
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(96).data(), 96);
    sim->completeNext();

    out.reset();
    QCOMPARE(liveSharedBlocks(), blocksBefore);
    QCOMPARE(sim->openHandles(), 0u);
    QCOMPARE(events, 0); // the owner is gone: its handler is not called
}

// The system took the buffer but its bytes did not go out: the buffer is
// released as always, and the failure is told, never passed as a success.
void TestMidiOut::failedTransmissionIsReported()
{
    openPort(0);
    QList<MidiResult> failures;
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    out->setOnSendFailed([&](TMidiOutput* sender, MidiResult code) {
        QCOMPARE(sender, out.get());
        failures << code;
    });
    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(96).data(), 96);
    sim->completeNext();
    sim->completeNext(MidiError::NoDevice);
    deliverCompletions();
    QCOMPARE(events, 2);
    QCOMPARE(failures, QList<MidiResult>{MidiError::NoDevice});
    QCOMPARE(out->LastResult(), MidiError::NoDevice);
    QCOMPARE(liveSharedBlocks(), blocksBefore + 1); // the callback block alone
}

// openPortLater answers through the event loop, with OpenPort's warning and
// flags; a port closed or dropped while its open is under way is closed
// again as soon as it opens.
void TestMidiOut::openLater_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("meanwhile"); // "", "close" or "destroy"
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("warnings");

    const QStringList refused{"Could not access MIDI output device"};
    QTest::addRow("opens") << false << "" << true << QStringList{};
    QTest::addRow("held by another program") << true << "" << false << refused;
    QTest::addRow("closed meanwhile") << false << "close" << false << QStringList{};
    QTest::addRow("destroyed meanwhile") << false << "destroy" << false << QStringList{};
}

void TestMidiOut::openLater()
{
    QFETCH(bool, held);
    QFETCH(QString, meanwhile);
    QFETCH(bool, opened);
    QFETCH(QStringList, warnings);

    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = held;
    make({alpha});
    out->setDeviceID(0);
    QList<bool> answers;
    out->openPortLater([&](bool ok) { answers << ok; });
    QVERIFY(out->openPending());
    QVERIFY(out->PortClosed());
    QCOMPARE(raisedBy([&] { out->openPortLater({}); }),
             "An open of the MIDI output device is still under way");
    if (meanwhile == "close")
        out->ClosePort();
    if (meanwhile == "destroy")
        out.reset();
    else
        deliverCompletions();

    QCOMPARE(answers, meanwhile == "destroy" ? QList<bool>{} : QList<bool>{opened});
    QCOMPARE(sim->openHandles(), std::size_t(opened ? 1 : 0));
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning), warnings);
    if (out) {
        QVERIFY(!out->openPending());
        QCOMPARE(out->PortClosed(), !opened);
        QCOMPARE(out->OpenSucceeded(), opened);
        QCOMPARE(out->PortHandle() != 0, opened);
    }
}

// A send that comes while an open is under way waits for its answer: the
// bytes go out in order as soon as the port opens, before the owner hears of
// the open; otherwise they end unsent, and only the open's warning says so.
void TestMidiOut::sendDuringAnOpen_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("meanwhile"); // "", "close", "destroy" or "refuse"
    QTest::addColumn<int>("sent");          // of the two messages, from the last
    QTest::addColumn<QList<MidiResult>>("failures");
    QTest::addColumn<QStringList>("warnings");

    const QStringList refused{"Could not access MIDI output device"};
    QTest::addRow("opens") << false << "" << 2 << QList<MidiResult>{} << QStringList{};
    QTest::addRow("held by another program") << true << "" << 0 << QList<MidiResult>{} << refused;
    // As the reset ends what is queued at an open port.
    QTest::addRow("closed meanwhile")
        << false << "close" << 0 << QList<MidiResult>{} << QStringList{};
    QTest::addRow("destroyed meanwhile")
        << false << "destroy" << 0 << QList<MidiResult>{} << QStringList{};
    // The first is refused as the port takes it; the second still goes.
    QTest::addRow("refused at the hand-over")
        << false << "refuse" << 1 << QList<MidiResult>{MidiError::NoMemory} << QStringList{};
}

void TestMidiOut::sendDuringAnOpen()
{
    QFETCH(bool, held);
    QFETCH(QString, meanwhile);
    QFETCH(int, sent);
    QFETCH(QList<MidiResult>, failures);
    QFETCH(QStringList, warnings);

    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = held;
    make({alpha});
    out->setDeviceID(0);
    QList<MidiResult> failed;
    out->setOnSendFailed([&](TMidiOutput*, MidiResult code) { failed << code; });
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    std::size_t sentWhenAnswered = 0;
    out->openPortLater([&](bool) { sentWhenAnswered = sim->sent.size(); });
    const std::size_t blocks = liveSharedBlocks(); // the callback block is taken

    std::vector<std::uint8_t> first = bytes(10, 1);
    const std::vector<std::uint8_t> second = bytes(20, 50);
    out->SendLongMessage(first.data(), 10);
    std::fill(first.begin(), first.end(), 0); // copied before the send returned
    out->SendLongMessage(second.data(), 20);
    QCOMPARE(out->heldCount(), 2u);
    QCOMPARE(liveSharedBlocks(), blocks + 4);
    QCOMPARE(sim->callCount("midiOutPrepareHeader"), 0u);
    QCOMPARE(out->LastResult(), 0);

    if (meanwhile == "close") {
        out->ClosePort();
        QCOMPARE(out->heldCount(), 0u);
        QCOMPARE(liveSharedBlocks(), blocks);
    }
    if (meanwhile == "refuse")
        sim->failNextPrepare = MidiError::NoMemory;
    if (meanwhile == "destroy") {
        out.reset(); // cleanup() counts the blocks
        return;
    }
    deliverCompletions();

    const std::vector<std::vector<std::uint8_t>> both{bytes(10, 1), second};
    std::vector<std::vector<std::uint8_t>> arrived;
    for (const SimulatedMidiSystem::Sent& m : sim->sent) {
        QCOMPARE(m.handle, out->PortHandle());
        arrived.push_back(m.bytes);
    }
    QCOMPARE(arrived, std::vector<std::vector<std::uint8_t>>(both.end() - sent, both.end()));
    QCOMPARE(sentWhenAnswered, std::size_t(sent));
    QCOMPARE(failed, failures);
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning), warnings);
    QCOMPARE(out->heldCount(), 0u);
    // A message that never reached the port is no completed one.
    sim->completeAll();
    deliverCompletions();
    QCOMPARE(events, sent);
    QCOMPARE(liveSharedBlocks(), blocks);
}

// An open that ends without a port, while its owner starts another from the
// answer (a switch made while the first was under way): what was sent in
// between goes to the port that opens in the end.
void TestMidiOut::heldMessagesWaitForTheNextOpen()
{
    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = true;
    make({alpha, port("Beta", 2)});
    out->setDeviceID(0);
    QList<bool> answers;
    out->openPortLater([&](bool ok) {
        answers << ok;
        out->setProductName("Beta");
        out->openPortLater([&](bool ok) { answers << ok; });
    });
    out->SendLongMessage(bytes(96).data(), 96);
    deliverCompletions(); // Alpha refuses; Beta's open is under way
    QCOMPARE(answers, QList<bool>{false});
    QCOMPARE(out->heldCount(), 1u);
    QVERIFY(sim->sent.empty());
    deliverCompletions();
    QCOMPARE(answers, (QList<bool>{false, true}));
    QCOMPARE(sim->sent.size(), 1u);
    QCOMPARE(sim->sent[0].bytes, bytes(96));
    QCOMPARE(sim->sent[0].handle, out->PortHandle());
    QCOMPARE(prompts->texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not access MIDI output device"});
}

void TestMidiOut::errorTextOf_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::addRow("invalid handle")
        << int(MidiError::InvalidHandle) << "The MIDI port is not open (invalid port handle).";
    QTest::addRow("held by another program")
        << int(MidiError::Allocated) << "The MIDI port is already in use by another program.";
    QTest::addRow("no text for it") << 12345 << "Specified error number is out of range";
    QTest::addRow("just above the known codes")
        << int(MidiError::DestinationOverrun) + 1 << "Specified error number is out of range";
}

void TestMidiOut::errorTextOf()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(out->ErrorTextOf(MidiResult(code))), text);
    QVERIFY(text.size() < int(MidiErrorTextCapacity));
}

QTEST_GUILESS_MAIN(TestMidiOut)
#include "tst_midiout.moc"
