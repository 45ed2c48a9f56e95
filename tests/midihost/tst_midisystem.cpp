// The real MIDI system's own logic, over a scripted back end: listing across
// back ends, the sender thread that keeps the UI from waiting, reset, and a
// port that goes away while open.

#include "RaisedBy.h"
#include "RecordingPrompts.h"
#include "WaitUntil.h"
#include "midi/MidiOut.h"
#include "midi/SharedBlock.h"
#include "midihost/HostMidiSystem.h"
#include "midihost/PortBackend.h"
#include "prompts/Prompts.h"
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace korvan;
using korvan::test::waitUntil;

namespace {

// Stateless: the hidden windows it makes live on without it.
korvan::QtMessageWindows portWindows;

// The far end of a scripted port: what arrived, and a gate that holds every
// send until the test opens it, as a slow or stalled port would.
struct Wire {
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> messages;
    bool gateOpen = true;
    bool interrupted = false;
    bool gone = false;
    int goneAfter = -1; // the port goes once this many messages have arrived
    bool refuseOpen = false;
    bool openHeld = false;    // opens wait, as for a slow server
    bool stopped = false;     // the system told the back end to stop waiting
    bool opensAnyway = false; // a held open that is stopped still opens
    int opening = 0;          // opens under way
    int openReturns = 0;      // opens that have returned
    int sending = 0;          // sends blocked at the gate
    int closed = 0;           // connections torn down

    void holdOpens(bool held)
    {
        std::lock_guard lock(mutex);
        openHeld = held;
        changed.notify_all();
    }
    int closedCount()
    {
        std::lock_guard lock(mutex);
        return closed;
    }
    int sendingCount()
    {
        std::lock_guard lock(mutex);
        return sending;
    }
    int openingCount()
    {
        std::lock_guard lock(mutex);
        return opening;
    }
    int returnedOpens()
    {
        std::lock_guard lock(mutex);
        return openReturns;
    }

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

class WireConnection : public PortConnection {
public:
    explicit WireConnection(Wire& wire) : m_wire(wire) {}
    ~WireConnection() override
    {
        std::lock_guard lock(m_wire.mutex);
        ++m_wire.closed;
    }

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        std::unique_lock lock(m_wire.mutex);
        ++m_wire.sending;
        m_wire.changed.notify_all();
        m_wire.changed.wait(lock,
                            [&] { return m_wire.gateOpen || m_wire.interrupted || m_wire.gone; });
        --m_wire.sending;
        if (m_wire.goneAfter >= 0 && m_wire.messages.size() == m_wire.goneAfter)
            m_wire.gone = true;
        if (m_wire.gone)
            return MidiError::NoDevice;
        if (m_wire.interrupted)
            return MidiError::NotReady;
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
        m_wire.interrupted = false;
    }
    MidiResult status() override
    {
        std::lock_guard lock(m_wire.mutex);
        return m_wire.gone ? MidiError::NoDevice : MidiError::NoError;
    }
    std::size_t maxMessageSize() override { return 512; }

private:
    Wire& m_wire;
};

// Lists the given ports (by default each named as its id) and opens
// connections to the wire.
class ScriptedBackend : public PortBackend {
public:
    ScriptedBackend(QStringList names, Wire& wire) : m_wire(wire) { setNames(names); }

    void setNames(const QStringList& names)
    {
        std::lock_guard lock(m_mutex);
        m_ports.clear();
        for (const QString& n : names)
            m_ports.push_back({n.toStdString(), n.toStdString()});
    }
    void setPorts(std::vector<PortInfo> ports)
    {
        std::lock_guard lock(m_mutex);
        m_ports = std::move(ports);
    }
    QStringList opened() // the ids, in order
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    void announce()
    {
        if (m_changed)
            m_changed();
    }

    std::vector<PortInfo> ports() override
    {
        std::lock_guard lock(m_mutex);
        return m_ports;
    }
    // May run on a thread of the system's own. A held open waits until it
    // is let go or the system stops the back end, as a server's would.
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override
    {
        {
            std::unique_lock lock(m_wire.mutex);
            ++m_wire.opening;
            m_wire.changed.notify_all();
            m_wire.changed.wait(lock, [&] { return !m_wire.openHeld || m_wire.stopped; });
            --m_wire.opening;
            ++m_wire.openReturns;
            if (m_wire.refuseOpen) {
                result = MidiError::NoDevice;
                return nullptr;
            }
            if (m_wire.openHeld && !m_wire.opensAnyway) {
                result = MidiError::ServerTimeout;
                return nullptr;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_opened << QString::fromStdString(port.id);
        }
        result = MidiError::NoError;
        return std::make_unique<WireConnection>(m_wire);
    }
    void watch(std::function<void()> changed) override { m_changed = std::move(changed); }
    void stop() override
    {
        std::lock_guard lock(m_wire.mutex);
        m_wire.stopped = true;
        m_wire.changed.notify_all();
    }

private:
    Wire& m_wire;
    std::mutex m_mutex;
    std::vector<PortInfo> m_ports;
    QStringList m_opened;
    std::function<void()> m_changed;
};

template <typename F> QString raisedBy(F f)
{
    return QString::fromStdString(raisedBy<EmidioutputError>(f));
}

// The threads of this process that exist now (finished ones are gone).
int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Counts what the system posts to it.
class Receiver : public MessageWindow {
public:
    std::atomic<int> received{0};

    void post(unsigned, std::uintptr_t, std::uintptr_t) override { ++received; }
    void deliverPending() override {}
};

} // namespace

class TestMidiSystem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsBackEndsTogetherInOrder();
    void openUsesTheListedPort();
    void namesStayWithTheirPorts();
    void collidingNamesReachTheirPorts();
    void openRefusedGivesWarning();
    void openLaterDoesNotWait_data();
    void openLaterDoesNotWait();
    void destructionEndsAWaitingOpen_data();
    void destructionEndsAWaitingOpen();
    void watchTellsOfChanges();
    void runsGoOutAsCompleteMessages_data();
    void runsGoOutAsCompleteMessages();
    void sendReturnsWhilePortIsBusy();
    void longMessageCutIntoMessagesInOrder();
    void messageTooLargeForPortIsRefused();
    void resetEndsCurrentAndQueuedBuffers();
    void vanishedPortFailsNextSend();
    void portGoneMidRunTellsHowMuchWentOut();
    void closeWhileBusyIsRefused();
    void unknownHandleIsRefused();

private:
    Wire first;
    Wire second;
    ScriptedBackend* backendA = nullptr;
    ScriptedBackend* backendB = nullptr;
    std::unique_ptr<HostMidiSystem> system;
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
    void send(const QByteArray& b)
    {
        out->SendLongMessage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                             std::uint16_t(b.size()));
    }
};

void TestMidiSystem::init()
{
    blocksBefore = liveSharedBlocks();
    for (Wire* w : {&first, &second}) {
        w->messages.clear();
        w->gateOpen = true;
        w->interrupted = w->gone = w->refuseOpen = w->openHeld = false;
        w->stopped = w->opensAnyway = false;
        w->closed = w->opening = w->openReturns = 0;
    }
    std::vector<std::unique_ptr<PortBackend>> backends;
    backends.push_back(std::make_unique<ScriptedBackend>(QStringList{"seq:a", "seq:b"}, first));
    backends.push_back(std::make_unique<ScriptedBackend>(QStringList{"jack:in"}, second));
    backendA = static_cast<ScriptedBackend*>(backends[0].get());
    backendB = static_cast<ScriptedBackend*>(backends[1].get());
    system = std::make_unique<HostMidiSystem>(std::move(backends));
    prompts.shown.clear();
    make();
}

void TestMidiSystem::make()
{
    out = std::make_unique<TMidiOutput>(portWindows, *system, prompts);
    done = 0;
    out->setOnmidioutput([this](TMidiOutput*) { ++done; });
}

void TestMidiSystem::cleanup()
{
    first.setGate(true);
    first.holdOpens(false);
    out.reset();
    system.reset();
    QCOMPARE(liveSharedBlocks(), blocksBefore);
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
    backendA->setNames({"seq:a", "seq:b", "seq:c"});
    out->setDeviceID(3);
    QCOMPARE(out->ProductName(), "jack:in");
}

void TestMidiSystem::openUsesTheListedPort()
{
    out->setProductName("jack:in");
    QVERIFY(out->OpenPort());
    QCOMPARE(backendB->opened(), QStringList{"jack:in"});
    QVERIFY(backendA->opened().isEmpty());
}

// Ports are shown by their full names; a name that two ports share gets a
// tag on the port seen later, and each keeps its name while it exists.
void TestMidiSystem::namesStayWithTheirPorts()
{
    const std::string common = "a2j:Midi Through [14] (playback): Port-";
    backendA->setPorts({{"1", common + "0"}, {"2", common + "1"}, {"3", "twin"}, {"4", "twin"}});
    backendB->setNames({});
    auto names = [&] {
        QStringList result;
        for (const std::string& n : out->portNames())
            result << QString::fromStdString(n);
        return result;
    };
    const QString c = QString::fromStdString(common);
    QCOMPARE(names(), (QStringList{c + "0", c + "1", "twin", "twin ~2"}));

    // The first twin goes; the second keeps its tag. A newcomer takes the
    // name that is free, the next one a new tag.
    backendA->setPorts({{"1", common + "0"}, {"2", common + "1"}, {"4", "twin"}, {"5", "twin"}});
    QCOMPARE(names(), (QStringList{c + "0", c + "1", "twin ~2", "twin"}));
    backendA->setPorts({{"4", "twin"}, {"5", "twin"}, {"6", "twin"}});
    QCOMPARE(names(), (QStringList{"twin ~2", "twin", "twin ~3"}));

    // Each name leads to its own port.
    out->setProductName("twin ~2");
    QCOMPARE(out->DeviceID(), 0);
    QVERIFY(out->OpenPort());
    out->ClosePort();
    out->setProductName("twin");
    QVERIFY(out->OpenPort());
    QCOMPARE(backendA->opened(), (QStringList{"4", "5"}));
}

// Three receivers whose names agree in their first 31 characters; one goes
// away, and the name of another still opens that other.
void TestMidiSystem::collidingNamesReachTheirPorts()
{
    const QString stem = QStringLiteral("abcdefghijklmnopqrstuvwxyz-1234");
    const QString a = stem + "-A:input", b = stem + "-B:input", plain = stem + ":input";
    backendB->setNames({a, b, plain});
    make();
    QCOMPARE(out->PortCount(), 5);
    out->setProductName(b.toStdString());
    QCOMPARE(out->DeviceID(), 3);
    QCOMPARE(out->ProductName(), b.toStdString());

    backendB->setNames({b, plain});
    out->setProductName(b.toStdString());
    QCOMPARE(out->DeviceID(), 2);
    QVERIFY(out->OpenPort());
    out->ClosePort();
    out->setProductName(plain.toStdString());
    QVERIFY(out->OpenPort());
    QCOMPARE(backendB->opened(), (QStringList{b, plain}));
    QCOMPARE(raisedBy([&] {
                 out->ClosePort();
                 out->setProductName(a.toStdString());
             }),
             "MIDI output Device " + a + " not installed");
}

void TestMidiSystem::openRefusedGivesWarning()
{
    first.refuseOpen = true;
    out->setDeviceID(0);
    QVERIFY(!out->OpenPort());
    QCOMPARE(out->LastResult(), MidiError::NoDevice);
    // The box tells why: here the port has gone.
    QCOMPARE(prompts.texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not access MIDI output device\n" +
                         QString::fromUtf8(midiErrorText(MidiError::NoDevice))});
}

// openPortLater returns while the back end is still opening; the answer
// comes through the event loop. A port no longer wanted when its open ends
// is closed again at once.
void TestMidiSystem::openLaterDoesNotWait_data()
{
    QTest::addColumn<QString>("meanwhile"); // "", "close" or "destroy"
    QTest::addRow("answer arrives") << "";
    QTest::addRow("closed meanwhile") << "close";
    QTest::addRow("component gone meanwhile") << "destroy";
}

void TestMidiSystem::openLaterDoesNotWait()
{
    QFETCH(QString, meanwhile);
    out->setDeviceID(0);
    first.holdOpens(true);
    QList<bool> answers;
    out->openPortLater([&](bool ok) { answers << ok; });
    // The open is held inside the back end: no answer can have come.
    QVERIFY(waitUntil([&] { return first.openingCount() == 1; }));
    QVERIFY(answers.isEmpty());
    QVERIFY(out->openPending());
    if (meanwhile == "close")
        out->ClosePort();
    if (meanwhile == "destroy")
        out.reset();
    first.holdOpens(false);

    if (meanwhile.isEmpty()) {
        QVERIFY(waitUntil([&] { return !answers.isEmpty(); }));
        QCOMPARE(answers, QList<bool>{true});
        QVERIFY(!out->PortClosed());
        const QByteArray message = QByteArray::fromHex("F07D05F7");
        send(message);
        QVERIFY(waitUntil([&] { return done == 1; }));
        QCOMPARE(first.arrived(), QList<QByteArray>{message});
    } else {
        QVERIFY(waitUntil([&] { return first.closedCount() == 1; }));
        QCOMPARE(answers, meanwhile == "close" ? QList<bool>{false} : QList<bool>{});
    }
}

// The editor ends while an open still waits for a server that does not
// answer: the system stops the wait and joins the open's thread before it is
// gone, and nobody hears of the open any more. A port that the back end
// opened all the same is closed again.
void TestMidiSystem::destructionEndsAWaitingOpen_data()
{
    QTest::addColumn<bool>("opensAnyway");
    QTest::addRow("the open gives up") << false;
    QTest::addRow("the port opens as the wait ends") << true;
}

void TestMidiSystem::destructionEndsAWaitingOpen()
{
    QFETCH(bool, opensAnyway);
    first.opensAnyway = opensAnyway;
    Receiver receiver;
    const int threadsBefore = threadCount();
    first.holdOpens(true);
    system->midiOutOpenLater(0, &receiver, 0);
    QVERIFY(waitUntil([&] { return first.openingCount() == 1; }));
    QCOMPARE(threadCount(), threadsBefore + 1);

    out.reset();
    QElapsedTimer timer;
    timer.start();
    system.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
    // Joined: the open has returned and its thread is gone.
    QCOMPARE(first.returnedOpens(), 1);
    QCOMPARE(threadCount(), threadsBefore);
    QCOMPARE(first.closedCount(), opensAnyway ? 1 : 0);
    QCOMPARE(receiver.received.load(), 0);
}

void TestMidiSystem::watchTellsOfChanges()
{
    std::atomic<int> told{0};
    system->midiOutWatch([&] { ++told; });
    backendB->setNames({"jack:in", "jack:new"});
    std::thread([&] { backendB->announce(); }).join();
    QCOMPARE(told.load(), 1);
    QCOMPARE(out->portNames().size(), std::size_t(4));
}

// A run goes out as complete messages, one per send; a run that holds bytes
// forming no message is refused before any of it goes out.
void TestMidiSystem::runsGoOutAsCompleteMessages_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<int>("refusal");

    auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    QTest::addRow("running status")
        << hex("90407F417F427F") << QList<QByteArray>{hex("90407F"), hex("90417F"), hex("90427F")}
        << 0;
    QTest::addRow("real-time inside a SysEx")
        << hex("F07D01F802F7") << QList<QByteArray>{hex("F8"), hex("F07D0102F7")} << 0;
    QTest::addRow("real-time inside a note-on")
        << hex("9040F87F") << QList<QByteArray>{hex("F8"), hex("90407F")} << 0;
    QTest::addRow("data byte without status")
        << hex("F07DF7407F") << QList<QByteArray>{} << int(MidiError::DataWithoutStatus);
    QTest::addRow("end of exclusive without start")
        << hex("90407FF7") << QList<QByteArray>{} << int(MidiError::StrayEndOfExclusive);
    QTest::addRow("exclusive without end")
        << hex("F07D0102") << QList<QByteArray>{} << int(MidiError::UnterminatedExclusive);
}

void TestMidiSystem::runsGoOutAsCompleteMessages()
{
    QFETCH(QByteArray, run);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, refusal);
    openPort(0);
    if (refusal) {
        QCOMPARE(raisedBy([&] { send(run); }),
                 QString::fromUtf8(midiErrorText(MidiResult(refusal))));
        QCOMPARE(out->LastResult(), refusal);
        // A refused run has no completion: the next message's is the first.
        const QByteArray next = QByteArray::fromHex("C005");
        send(next);
        QVERIFY(waitUntil([&] { return done >= 1; }));
        QCOMPARE(done, 1);
        QCOMPARE(first.arrived(), QList<QByteArray>{next});
    } else {
        send(run);
        QVERIFY(waitUntil([&] { return done == 1; }));
        QCOMPARE(first.arrived(), messages);
    }
}

void TestMidiSystem::sendReturnsWhilePortIsBusy()
{
    openPort(0);
    first.setGate(false);
    const QByteArray a = QByteArray::fromHex("F00101F7");
    const QByteArray b = QByteArray::fromHex("F00202F7");
    send(a); // held at the gate on the sender thread
    send(b);
    QVERIFY(waitUntil([&] { return first.sendingCount() == 1; }));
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
             std::string(midiErrorText(MidiError::MessageTooLarge)));
    QCOMPARE(out->LastResult(), MidiError::MessageTooLarge);
}

void TestMidiSystem::resetEndsCurrentAndQueuedBuffers()
{
    openPort(0);
    first.setGate(false);
    for (int i = 0; i < 3; ++i)
        send(QByteArray::fromHex("F07DF7"));
    QVERIFY(waitUntil([&] { return first.sendingCount() == 1; }));

    out->ClosePort(); // the reset ends all three, then the close succeeds
    QCOMPARE(out->LastResult(), MidiError::NoError);
    QVERIFY(first.arrived().isEmpty());
    QVERIFY(waitUntil([&] { return done == 3; }));
}

void TestMidiSystem::vanishedPortFailsNextSend()
{
    openPort(0);
    QList<MidiResult> failures;
    out->setOnSendFailed([&](TMidiOutput*, MidiResult code) { failures << code; });
    first.setGate(false);
    send(QByteArray::fromHex("F001F7"));
    QVERIFY(waitUntil([&] { return first.sendingCount() == 1; }));
    first.vanish();
    QVERIFY(waitUntil([&] { return done == 1; })); // its buffer still comes back
    // ... telling the component that its bytes did not go out.
    QCOMPARE(failures, QList<MidiResult>{MidiError::NoDevice});
    QCOMPARE(system->portFailure(out->PortHandle()), MidiError::NoDevice);

    QCOMPARE(raisedBy([&] { send(QByteArray::fromHex("F002F7")); }).toStdString(),
             std::string(midiErrorText(MidiError::NoDevice)));
    QCOMPARE(out->LastResult(), MidiError::NoDevice);
    out->ClosePort();
    QCOMPARE(out->LastResult(), MidiError::NoError);
}

// The buffer of a run cut off by the port's going tells how many of its
// bytes went out as whole messages: under running status and with a clock
// byte inside its SysEx, counted in the run's own bytes.
void TestMidiSystem::portGoneMidRunTellsHowMuchWentOut()
{
    openPort(0);
    QList<SendShortfall> shortfalls;
    out->setOnSendFailed(
        [&](TMidiOutput* sender, MidiResult) { shortfalls << sender->LastShortfall(); });
    first.goneAfter = 3;
    // 90 3C 40 | 3D 41 (running status) | F0 7D F8 01 F7 (F8 goes first) | 80 3C 40
    send(QByteArray::fromHex("903C403D41F07DF801F7803C40"));
    QVERIFY(waitUntil([&] { return done == 1; }));
    QCOMPARE(first.arrived(),
             (QList<QByteArray>{QByteArray::fromHex("903C40"), QByteArray::fromHex("903D41"),
                                QByteArray::fromHex("F8")}));
    // Three of five messages, the first eight bytes (up to the F8).
    QCOMPARE(shortfalls, (QList<SendShortfall>{{3, 5, 8, 13}}));
    QCOMPARE(describeShortfall(shortfalls[0], MidiError::NoDevice),
             "3 of 5 messages (8 of 13 bytes) were sent before the port went away");
    out->ClosePort();
}

void TestMidiSystem::closeWhileBusyIsRefused()
{
    out->setDeviceID(0);
    MidiOutHandle handle = 0;
    Receiver receiver;
    QCOMPARE(system->midiOutOpen(&handle, 0, &receiver, 0), MidiError::NoError);
    first.setGate(false);
    TMyMidiHdr buffer(3);
    buffer.HeaderBlock->dwUser = 0;
    const std::uint8_t message[] = {0xF0, 0x7D, 0xF7};
    std::copy(std::begin(message), std::end(message), buffer.DataBlock);
    QCOMPARE(system->midiOutPrepareHeader(handle, buffer.HeaderBlock, sizeof(MidiHdr)), 0);
    QCOMPARE(system->midiOutLongMsg(handle, buffer.HeaderBlock, sizeof(MidiHdr)), 0);
    QCOMPARE(system->midiOutUnprepareHeader(handle, buffer.HeaderBlock, sizeof(MidiHdr)),
             MidiError::StillPlaying);
    QCOMPARE(system->midiOutClose(handle), MidiError::StillPlaying);
    QCOMPARE(system->midiOutReset(handle), MidiError::NoError);
    QVERIFY(buffer.HeaderBlock->dwFlags & MhdrDone);
    QCOMPARE(system->midiOutClose(handle), MidiError::NoError);
    QCOMPARE(receiver.received.load(), 1); // the reset reported the buffer done
}

void TestMidiSystem::unknownHandleIsRefused()
{
    MidiHdr header;
    std::uint8_t byte = 0xF8;
    header.lpData = &byte;
    header.dwBufferLength = 1;
    const MidiOutHandle bogus = 0x1234;
    QCOMPARE(system->midiOutPrepareHeader(bogus, &header, sizeof header), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutLongMsg(0, &header, sizeof header), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutReset(bogus), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutClose(bogus), MidiError::InvalidHandle);
    QCOMPARE(system->midiOutGetDevCaps(3, nullptr, 0), MidiError::BadDeviceId);
}

QTEST_GUILESS_MAIN(TestMidiSystem)
#include "tst_midisystem.moc"
