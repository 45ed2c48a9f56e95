// The real MIDI system's own logic, over a scripted back end: listing across
// back ends, the sender thread that keeps the UI from waiting, reset, and a
// port that goes away while open.

#include "RaisedBy.h"
#include "RecordingPrompts.h"
#include "midi/MidiOut.h"
#include "midi/PortBackend.h"
#include "midi/RtMidiSystem.h"
#include "midi/SharedBlock.h"
#include "prompts/Prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace korvan;

namespace {

// The far end of a scripted port: what arrived, and a gate that holds every
// send until the test opens it, as a slow or stalled port would.
struct Wire {
    // Guards every field below, since the sender thread works on them inside WireConnection::send
    // while the test thread changes them.
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> messages;
    bool gateOpen = true;
    // Stays set until resume(), so after an interrupt later sends fail at once too, even with the
    // gate open.
    bool interrupted = false;
    // Has no way back within a test; only init() clears it.
    bool gone = false;
    bool refuseOpen = false;
    int sending = 0; // sends blocked at the gate

    void setGate(bool open)
    {
        std::lock_guard lock(mutex);
        gateOpen = open;
        changed.notify_all();
    }
    void vanish()
    {
        std::lock_guard lock(mutex);
        gone = true;
        changed.notify_all();
    }
    QList<QByteArray> arrived()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// Sending end of a Wire. It holds no state of its own, so all connections opened on one back end
// share the same gate, flags and message list.
class WireConnection : public PortConnection {
public:
    explicit WireConnection(Wire& wire) : m_wire(wire) {}

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        std::unique_lock lock(m_wire.mutex);
        // Counted and announced before the wait, so a test that sees sending == 1 knows a message
        // has reached the port and has not yet been recorded.
        ++m_wire.sending;
        m_wire.changed.notify_all();
        // The wait gives up the mutex while blocked, which lets setGate(), vanish() and
        // interrupt() take it. With the gate already open the condition holds at once and the send
        // goes straight through.
        m_wire.changed.wait(lock,
                            [&] { return m_wire.gateOpen || m_wire.interrupted || m_wire.gone; });
        --m_wire.sending;
        // Tested ahead of the interrupt, so a port that is both gone and interrupted reports
        // NoDevice. Neither failure records the message.
        if (m_wire.gone)
            return MidiError::NoDevice;
        if (m_wire.interrupted)
            return MidiError::NotReady;
        // Copies the bytes, so the record stays valid after the caller reuses or frees its buffer.
        m_wire.messages << QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
        return MidiError::NoError;
    }
    void interrupt() override
    {
        std::lock_guard lock(m_wire.mutex);
        m_wire.interrupted = true;
        m_wire.changed.notify_all();
    }
    void resume() override
    {
        std::lock_guard lock(m_wire.mutex);
        // No notify is needed: clearing a flag can't make the wait condition in send() true.
        m_wire.interrupted = false;
    }
    MidiResult status() override
    {
        std::lock_guard lock(m_wire.mutex);
        return m_wire.gone ? MidiError::NoDevice : MidiError::NoError;
    }
    // Small enough for tests to pass on purpose: a 602-byte message is refused, while a 1050-byte
    // run of 35-byte messages goes through in pieces.
    std::size_t maxMessageSize() override { return 512; }

private:
    Wire& m_wire;
};

class ScriptedBackend : public PortBackend {
public:
    ScriptedBackend(QStringList names, Wire& wire) : names(std::move(names)), m_wire(wire) {}

    // Public so that a test can add or replace ports midway; ports() builds its list from this on
    // each call.
    QStringList names;
    // Names of successful opens in order; a refused open leaves no entry.
    QStringList opened;

    std::vector<PortInfo> ports() override
    {
        std::vector<PortInfo> out;
        for (const QString& n : names)
            out.push_back({n.toStdString(), n.toStdString()});
        return out;
    }
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override
    {
        const std::string& name = port.id;
        if (m_wire.refuseOpen) {
            result = MidiError::NoDevice;
            return nullptr;
        }
        opened << QString::fromStdString(name);
        result = MidiError::NoError;
        return std::make_unique<WireConnection>(m_wire);
    }

private:
    Wire& m_wire;
};

// Polls a condition while delivering the posted completion events that raise the done count. The
// condition is tested first, so one already met returns without pumping events. After five seconds
// it gives false, turning a stuck sender into a failed check instead of a hang.
template <typename Ready> bool waitUntil(Ready ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::sendPostedEvents(nullptr, MidiMessageEvent::eventType());
        QTest::qWait(1);
    }
    return true;
}

// Fixes the exception type, so a test passes only the action and compares the resulting text.
template <typename F> QString raisedBy(F f)
{
    return raisedBy<EmidioutputError>(f);
}

} // namespace

// Drives TMidiOutput over an RtMidiSystem with two scripted back ends, each ending in its own
// Wire. The wires are declared before system, and system before out, so destruction in reverse
// order keeps whatever is referred to alive longest.
class TestMidiSystem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsBackEndsTogetherInOrder();
    void openUsesTheListedPort();
    void longNamesStayApart();
    void openRefusedGivesWarning();
    void sendReturnsWhilePortIsBusy();
    void longMessageCutIntoMessagesInOrder();
    void messageTooLargeForPortIsRefused();
    void resetEndsCurrentAndQueuedBuffers();
    void vanishedPortFailsNextSend();
    void closeWhileBusyIsRefused();
    void unknownHandleIsRefused();

private:
    Wire first;
    Wire second;
    ScriptedBackend* backendA = nullptr;
    ScriptedBackend* backendB = nullptr;
    std::unique_ptr<RtMidiSystem> system;
    RecordingPrompts prompts;
    std::unique_ptr<TMidiOutput> out;
    int done = 0;
    std::size_t blocksBefore = 0;

    void make();
    void openPort(int id)
    {
        out->setDeviceID(id);
        QVERIFY(out->OpenPort());
    }
    // The length is passed as 16 bits, so b must stay within 65535 bytes.
    void send(const QByteArray& b)
    {
        out->SendLongMessage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                             std::uint16_t(b.size()));
    }
};

void TestMidiSystem::init()
{
    // Taken before anything is built, as the baseline for the leak check in cleanup().
    blocksBefore = LiveSharedBlocks();
    // The wires outlive each test, unlike the system and the output, so flags left by the previous
    // one must be cleared here.
    for (Wire* w : {&first, &second}) {
        w->messages.clear();
        w->gateOpen = true;
        w->interrupted = w->gone = w->refuseOpen = false;
    }
    std::vector<std::unique_ptr<PortBackend>> backends;
    backends.push_back(std::make_unique<ScriptedBackend>(QStringList{"seq:a", "seq:b"}, first));
    backends.push_back(std::make_unique<ScriptedBackend>(QStringList{"jack:in"}, second));
    // Raw pointers are taken before the vector is moved away. The move hands over ownership but
    // leaves the back ends at the same addresses, so they stay valid until system is reset.
    backendA = static_cast<ScriptedBackend*>(backends[0].get());
    backendB = static_cast<ScriptedBackend*>(backends[1].get());
    system = std::make_unique<RtMidiSystem>(std::move(backends));
    prompts.shown.clear();
    make();
}

void TestMidiSystem::make()
{
    out = std::make_unique<TMidiOutput>(nullptr, *system, prompts);
    done = 0;
    out->setOnmidioutput([this](TMidiOutput*) { ++done; });
}

void TestMidiSystem::cleanup()
{
    // Frees a send still held at the gate, for instance after a check failed midway, before the
    // output and system are torn down. The output goes first because it was built on a reference
    // to the system.
    first.setGate(true);
    out.reset();
    system.reset();
    // Every shared block made during the test must be gone once both owners are.
    QCOMPARE(LiveSharedBlocks(), blocksBefore);
}

void TestMidiSystem::listsBackEndsTogetherInOrder()
{
    QCOMPARE(out->PortCount(), 3);
    QStringList names;
    for (int k = 0; k < 3; ++k) {
        out->setDeviceID(k);
        names << QString::fromStdString(out->ProductName());
    }
    QCOMPARE(names, (QStringList{"seq:a", "seq:b", "jack:in"}));

    // A port that appears later is counted by the next query.
    backendA->names << "seq:c";
    // With seq:c added the joined list is seq:a, seq:b, seq:c, jack:in, so the second back end's
    // port moves from 2 to 3.
    out->setDeviceID(3);
    QCOMPARE(out->ProductName(), "jack:in");
}

void TestMidiSystem::openUsesTheListedPort()
{
    // Number 2 in the joined list but the first port of its own back end, so the open has to be
    // routed to the right one.
    out->setProductName("jack:in");
    QVERIFY(out->OpenPort());
    QCOMPARE(backendB->opened, QStringList{"jack:in"});
    QVERIFY(backendA->opened.isEmpty());
}

void TestMidiSystem::longNamesStayApart()
{
    // 39 characters, so the first two names have 40 and differ only in the last. They are expected
    // back as 29 characters plus a two-character mark, 31 in all; the fourth name is exactly 31
    // long and comes back unchanged.
    const QString common = QStringLiteral("a2j:Midi Through [14] (playback): Port-");
    backendA->names = {common + "0", common + "1", "short", common.left(31)};
    make();
    QStringList names;
    for (int k = 0; k < out->PortCount(); ++k) {
        out->setDeviceID(k);
        names << QString::fromStdString(out->ProductName());
    }
    QCOMPARE(names, (QStringList{common.left(29) + "~0", common.left(29) + "~1", "short",
                                 common.left(31), "jack:in"}));

    // Each can be chosen by its name, and the open reaches the full name.
    out->setProductName((common.left(29) + "~1").toStdString());
    QCOMPARE(out->DeviceID(), 1);
    QVERIFY(out->OpenPort());
    QCOMPARE(backendA->opened, QStringList{common + "1"});
}

void TestMidiSystem::openRefusedGivesWarning()
{
    first.refuseOpen = true;
    out->setDeviceID(0);
    QVERIFY(!out->OpenPort());
    QCOMPARE(out->LastResult(), MidiError::NoDevice);
    QCOMPARE(prompts.texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not access MIDI output device"});
}

void TestMidiSystem::sendReturnsWhilePortIsBusy()
{
    openPort(0);
    first.setGate(false);
    const QByteArray a = QByteArray::fromHex("F00101F7");
    const QByteArray b = QByteArray::fromHex("F00202F7");
    send(a); // held at the gate on the sender thread
    send(b);
    // Only the first message is at the gate; the second waits its turn behind it, so neither has
    // completed.
    QVERIFY(waitUntil([&] { return first.sending == 1; }));
    QCOMPARE(done, 0);
    QVERIFY(first.arrived().isEmpty());

    first.setGate(true);
    QVERIFY(waitUntil([&] { return done == 2; }));
    QCOMPARE(first.arrived(), (QList<QByteArray>{a, b}));
}

void TestMidiSystem::longMessageCutIntoMessagesInOrder()
{
    openPort(2);
    QCOMPARE(system->portFailure(out->PortHandle()), MidiError::NoError);
    QByteArray run;
    QList<QByteArray> messages;
    for (int i = 0; i < 30; ++i) {
        // Each message is 2 + 32 + 1 = 35 bytes, and i stays below 0x80, so the filler is valid
        // SysEx data. Thirty of them make 1050 bytes, above the port's 512, yet one buffer gives
        // one completion.
        const QByteArray m = QByteArray::fromHex("F07D") + QByteArray(32, char(i)) + "\xF7";
        messages << m;
        run += m;
    }
    send(run);
    QVERIFY(waitUntil([&] { return done == 1; }));
    QCOMPARE(second.arrived(), messages);
}

void TestMidiSystem::messageTooLargeForPortIsRefused()
{
    openPort(0);
    const QByteArray big = "\xF0" + QByteArray(600, 0x11) + "\xF7";
    QCOMPARE(raisedBy([&] { send(big); }).toStdString(),
             std::string(MidiErrorText(MidiError::MessageTooLarge)));
    QCOMPARE(out->LastResult(), MidiError::MessageTooLarge);
}

void TestMidiSystem::resetEndsCurrentAndQueuedBuffers()
{
    openPort(0);
    first.setGate(false);
    for (int i = 0; i < 3; ++i)
        send(QByteArray::fromHex("F07DF7"));
    QVERIFY(waitUntil([&] { return first.sending == 1; }));

    out->ClosePort(); // the reset ends all three, then the close succeeds
    QCOMPARE(out->LastResult(), MidiError::NoError);
    QVERIFY(first.arrived().isEmpty());
    // Completions arrive as posted events, so the count is reached only once waitUntil() has
    // delivered them.
    QVERIFY(waitUntil([&] { return done == 3; }));
}

void TestMidiSystem::vanishedPortFailsNextSend()
{
    openPort(0);
    first.setGate(false);
    send(QByteArray::fromHex("F001F7"));
    QVERIFY(waitUntil([&] { return first.sending == 1; }));
    first.vanish();
    QVERIFY(waitUntil([&] { return done == 1; })); // its buffer still comes back
    QCOMPARE(system->portFailure(out->PortHandle()), MidiError::NoDevice);

    QCOMPARE(raisedBy([&] { send(QByteArray::fromHex("F002F7")); }).toStdString(),
             std::string(MidiErrorText(MidiError::NoDevice)));
    QCOMPARE(out->LastResult(), MidiError::NoDevice);
    // Closing must still succeed on a port that has gone, or the output could not be released.
    out->ClosePort();
    QCOMPARE(out->LastResult(), MidiError::NoError);
}

void TestMidiSystem::closeWhileBusyIsRefused()
{
    out->setDeviceID(0);
    MidiOutHandle handle = 0;
    // Opened on the system directly, because TMidiOutput's ClosePort resets first and would never
    // meet a busy close.
    QCOMPARE(system->midiOutOpen(&handle, 0, out->PortWindow(), 0), MidiError::NoError);
    first.setGate(false);
    TMyMidiHdr buffer(3);
    buffer.HeaderBlock->dwUser = 0;
    QCOMPARE(system->midiOutPrepareHeader(handle, buffer.HeaderBlock, sizeof(MidiHdr)), 0);
    QCOMPARE(system->midiOutLongMsg(handle, buffer.HeaderBlock, sizeof(MidiHdr)), 0);
    QCOMPARE(system->midiOutUnprepareHeader(handle, buffer.HeaderBlock, sizeof(MidiHdr)),
             MidiError::StillPlaying);
    // The close is refused while the buffer is held at the gate; only after the reset has marked
    // it done does the same call succeed.
    QCOMPARE(system->midiOutClose(handle), MidiError::StillPlaying);
    QCOMPARE(system->midiOutReset(handle), MidiError::NoError);
    QVERIFY(buffer.HeaderBlock->dwFlags & MhdrDone);
    QCOMPARE(system->midiOutClose(handle), MidiError::NoError);
    // The completion for the raw header goes to the window; drop it unhandled.
    QCoreApplication::removePostedEvents(out->PortWindow());
}

void TestMidiSystem::unknownHandleIsRefused()
{
    MidiHdr header;
    std::uint8_t byte = 0xF8;
    header.lpData = &byte;
    header.dwBufferLength = 1;
    const MidiOutHandle bogus = 0x1234;
    // The bad handle has to be reported ahead of anything about the header, which is never
    // prepared in this test.
    QCOMPARE(system->midiOutPrepareHeader(bogus, &header, sizeof header), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutLongMsg(0, &header, sizeof header), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutReset(bogus), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutClose(bogus), MidiError::InvalidHandle);
    // Three ports are listed, 0 to 2, so 3 is the first number out of range; the null pointer and
    // zero size don't change the answer.
    QCOMPARE(system->midiOutGetDevCaps(3, nullptr, 0), MidiError::BadDeviceId);
}

// A core application without a GUI is enough, but some application object is needed for the posted
// completion events.
QTEST_GUILESS_MAIN(TestMidiSystem)
#include "tst_midisystem.moc"
