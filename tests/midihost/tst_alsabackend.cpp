// The ALSA sequencer back end over a fake sequencer: listing, framing through
// alsa-lib's own MIDI event encoder, every failure the sequencer reports,
// waiting for room, a vanished destination, a removed connection, a sequencer
// that may not be opened, and the announcements that report port changes.

#include "midi/MidiMessages.h"
#include "midihost/alsa/AlsaBackend.h"
#include "midihost/alsa/AlsaSequencer.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

using namespace korvan;
using namespace std::chrono_literals;

// Columns of type MidiResult in the data tables need a type that Qt's meta-type system knows. The
// macro specializes a template of the global namespace, so it has to stand outside the namespaces
// here.
Q_DECLARE_METATYPE(korvan::MidiResult)

namespace {

// One event as it reached the fake, with its MIDI bytes decoded back by
// alsa-lib's decoder.
struct Delivered {
    // Each entry starts with its own status byte, since the decoder is told not to use running
    // status. Stays empty for an event that the decoder cannot turn into MIDI bytes.
    QByteArray bytes;
    int type = 0;
    int sourcePort = -1;
    int destClient = -1;
    int destPort = -1;
    // True when the event was addressed for immediate delivery and not scheduled on a sequencer
    // queue.
    bool direct = false;
};

// What a test controls and sees of the fake sequencer; shared with the fake,
// which the back end owns.
struct SequencerState {
    // Both fake handles share this state, and the back end may read announcements on one thread
    // while a test sends on another. The fake's methods and the helpers below hold this mutex
    // while they touch the shared fields.
    std::mutex mutex;
    // Serves two kinds of waiters, a held output() and a waitForInput(), each with its own
    // condition. That is why changes are announced with notify_all: notify_one could wake the
    // wrong one.
    std::condition_variable changed;

    int openResult = 0;
    int opens = 0;
    int clientId = 128;        // the client that lists and sends
    int watcherClientId = 133; // the client that receives announcements
    std::vector<AlsaSequencer::Port> ports;
    std::set<std::tuple<int, int, int>> subscriptions; // our port, client, port
    std::set<int> ourPorts;
    // Counts for both handles together and is not wound back, so a port number is unique across
    // our two clients. ourPorts can therefore hold bare numbers without the client.
    int nextPort = 0;
    int createResult = 0; // when negative, createPort fails with it
    int connectResult = 0;
    bool announcements = false; // our announcement port is subscribed

    // Answers for output() before it accepts: one per attempt, in order.
    std::deque<int> outputAnswers;
    int alwaysAnswer = 0; // when negative, every attempt after the scripted ones
    // Counts refused attempts as well as accepted ones, so the difference to the size of
    // `delivered` is the number of refusals.
    int outputAttempts = 0;
    std::vector<Delivered> delivered;

    bool outputHeld = false; // output() waits inside the sequencer until let go
    int outputsInside = 0;
    bool inputBesideOutput = false; // a handle read while it was sending

    std::deque<snd_seq_event_t> input;
    std::deque<int> inputErrors;
    bool woken = false;
    // Rises at each entry to waitForInput(). Tests compare it with an earlier reading to learn
    // that the reader has come round again.
    int waits = 0;

    void holdOutput(bool held)
    {
        {
            std::lock_guard lock(mutex);
            outputHeld = held;
        }
        changed.notify_all();
    }

    int heldOutputs()
    {
        std::lock_guard lock(mutex);
        return outputsInside;
    }

    void addPort(int client, int port, const std::string& clientName, const std::string& portName,
                 unsigned capability, unsigned type)
    {
        std::lock_guard lock(mutex);
        // The kernel numbers the clients of programs from 128 on; those
        // below belong to drivers.
        ports.push_back({client, port, clientName, portName, capability, type, client >= 128});
    }

    // The subscriptions to the port go with it, so a port that a test adds later at the same
    // address starts without a connection from us.
    void removePort(int client, int port)
    {
        std::lock_guard lock(mutex);
        std::erase_if(ports, [&](const auto& p) { return p.client == client && p.port == port; });
        std::erase_if(subscriptions, [&](const auto& s) {
            return std::get<1>(s) == client && std::get<2>(s) == port;
        });
    }

    void announce(int type, int client, int port, int destClient = 0, int destPort = 0)
    {
        snd_seq_event_t event{};
        event.type = static_cast<snd_seq_event_type_t>(type);
        // An event's data is a union, and the type decides which member is valid. Subscription
        // events carry two addresses, with `client` and `port` as the sender; the others carry
        // one, and the destination arguments are ignored for them.
        if (type == SND_SEQ_EVENT_PORT_SUBSCRIBED || type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED) {
            event.data.connect.sender = {static_cast<unsigned char>(client),
                                         static_cast<unsigned char>(port)};
            event.data.connect.dest = {static_cast<unsigned char>(destClient),
                                       static_cast<unsigned char>(destPort)};
        } else {
            event.data.addr = {static_cast<unsigned char>(client),
                               static_cast<unsigned char>(port)};
        }
        {
            std::lock_guard lock(mutex);
            input.push_back(event);
        }
        changed.notify_all();
    }

    void overflowInput()
    {
        {
            std::lock_guard lock(mutex);
            // alsa-lib returns -ENOSPC from reading when the client's input queue overran and
            // events were lost. The fake's input() hands out such errors ahead of any queued
            // events.
            inputErrors.push_back(-ENOSPC);
        }
        changed.notify_all();
    }

    // True once everything announced has been read and the reader waits again.
    bool inputSettled(int waitsBefore)
    {
        std::lock_guard lock(mutex);
        // An empty queue alone would be too early: the reader may have taken the last event and
        // not yet acted on it. With a count of 1 before the announcement, the count becomes 2 when
        // the reader has dealt with the event and waits again. The caller must therefore read
        // waitCount() before it announces.
        return input.empty() && inputErrors.empty() && waits > waitsBefore;
    }

    int waitCount()
    {
        std::lock_guard lock(mutex);
        return waits;
    }

    int attempts()
    {
        std::lock_guard lock(mutex);
        return outputAttempts;
    }

    std::vector<Delivered> sent()
    {
        std::lock_guard lock(mutex);
        return delivered;
    }
};

// One sequencer handle, a client of the fake machine with the number `id`.
class FakeSequencer : public AlsaSequencer {
public:
    FakeSequencer(std::shared_ptr<SequencerState> state, int id)
        : m_state(std::move(state)), m_id(id)
    {
        snd_midi_event_new(8192, &m_decoder);
        // Makes the decoder write the status byte of every event. Two notes on one channel then
        // come back as 90407F and 90417F, not with the second shortened to 417F, so a test can
        // compare each event by itself.
        snd_midi_event_no_status(m_decoder, 1);
    }

    ~FakeSequencer() override { snd_midi_event_free(m_decoder); }

    int open(const char*) override
    {
        std::lock_guard lock(m_state->mutex);
        // Failed attempts count too. The device name is ignored.
        ++m_state->opens;
        return m_state->openResult;
    }

    int clientId() override { return m_id; }

    int createPort(const char* name, unsigned capability, unsigned type) override
    {
        std::lock_guard lock(m_state->mutex);
        // A scripted failure returns before a number is used up or a port is listed, so a refused
        // port leaves no trace in the state.
        if (m_state->createResult < 0)
            return m_state->createResult;
        const int port = m_state->nextPort++;
        m_state->ourPorts.insert(port);
        // Our ports appear in the same list as those of other clients, as they do in the real
        // sequencer, so the back end has to leave them out of its own listing.
        m_state->ports.push_back({m_id, port, "Korvan", name, capability, type});
        return port;
    }

    // Subscriptions are left alone here. The tests that expect none after a close or a failed open
    // therefore depend on the back end calling disconnectTo() for a connection it made.
    int deletePort(int port) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ourPorts.erase(port);
        std::erase_if(m_state->ports,
                      [&](const auto& p) { return p.client == m_id && p.port == port; });
        return 0;
    }

    std::vector<Port> ports() override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->ports;
    }

    int portInfo(int client, int port, Port& info) override
    {
        std::lock_guard lock(m_state->mutex);
        return find(client, port, info) ? 0 : -ENOENT;
    }

    int connectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_state->mutex);
        // The scripted error comes before the look for the destination, so a test can have an
        // existing port refuse the subscription, with -EPERM or -EBUSY for example.
        if (m_state->connectResult < 0)
            return m_state->connectResult;
        Port info;
        if (!find(client, port, info))
            return -ENOENT;
        m_state->subscriptions.insert({ourPort, client, port});
        return 0;
    }

    int disconnectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->subscriptions.erase({ourPort, client, port}) ? 0 : -ENOENT;
    }

    int subscribedTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_state->mutex);
        // Answers from the set as it is now: a test that takes an entry out plays a patchbay that
        // cuts the connection, and putting it back restores the connection.
        return m_state->subscriptions.count({ourPort, client, port}) ? 0 : -ENOENT;
    }

    int connectFrom(int, int client, int port) override
    {
        std::lock_guard lock(m_state->mutex);
        // Set only by a subscription to the system client's announcement port; a connection from
        // any other port would leave the flag false.
        m_state->announcements =
            client == SND_SEQ_CLIENT_SYSTEM && port == SND_SEQ_PORT_SYSTEM_ANNOUNCE;
        return 0;
    }

    // One attempt goes through these steps in order: it is counted, held if the test asks for it,
    // given the scripted answer, checked against the port list, and last decoded and recorded. A
    // refusal at any step records nothing.
    int output(snd_seq_event_t& event) override
    {
        std::unique_lock lock(m_state->mutex);
        ++m_state->outputAttempts;
        if (m_state->outputHeld) {
            // Belongs to this handle and not to the shared state: input() on the same handle sees
            // it and reports the overlap, while input() on the other handle does not.
            m_sending = true;
            ++m_state->outputsInside;
            m_state->changed.notify_all();
            // Waiting releases the mutex, so announcements can be queued and read while this send
            // is stuck inside.
            m_state->changed.wait(lock, [&] { return !m_state->outputHeld; });
            --m_state->outputsInside;
            m_sending = false;
        }
        int answer = m_state->alwaysAnswer;
        // A scripted answer replaces the standing one for a single attempt, and a scripted 0
        // accepts it. With {-EAGAIN, 0} and a standing -EAGAIN, the first attempt fails, the
        // second goes through and the third fails again.
        if (!m_state->outputAnswers.empty()) {
            answer = m_state->outputAnswers.front();
            m_state->outputAnswers.pop_front();
        }
        Port info;
        if (answer == 0 && !find(event.dest.client, event.dest.port, info))
            answer = -ENOENT; // what the kernel says for a destination that is not there
        if (answer < 0) {
            // Unlocked before the notification, so a thread that wakes up does not run straight
            // into a mutex that is still held.
            lock.unlock();
            m_state->changed.notify_all();
            return answer;
        }
        Delivered d;
        unsigned char bytes[8192];
        // Clears what the decoder remembers of the event before, so each one is decoded as if it
        // were the first.
        snd_midi_event_reset_decode(m_decoder);
        const long n = snd_midi_event_decode(m_decoder, bytes, sizeof bytes, &event);
        if (n > 0)
            d.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(n));
        d.type = event.type;
        d.sourcePort = event.source.port;
        d.destClient = event.dest.client;
        d.destPort = event.dest.port;
        d.direct = snd_seq_ev_is_direct(&event);
        m_state->delivered.push_back(d);
        lock.unlock();
        m_state->changed.notify_all();
        // Success is a positive number of bytes and failure a negative error code, as alsa-lib has
        // it for direct output.
        return int(sizeof event);
    }

    bool waitForInput() override
    {
        std::unique_lock lock(m_state->mutex);
        // Counted under the same lock that the wait then releases. A test that sees the new count
        // and announces something cannot slip in between the count and the wait, so the wake-up is
        // not lost.
        ++m_state->waits;
        m_state->changed.notify_all();
        m_state->changed.wait(lock, [&] {
            return m_state->woken || !m_state->input.empty() || !m_state->inputErrors.empty();
        });
        // False tells the reader to stop. `woken` is not cleared again, so a wake() that comes
        // before the wait ends it too.
        return !m_state->woken;
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->woken = true;
        }
        m_state->changed.notify_all();
    }

    int input(snd_seq_event_t& event) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_sending)
            m_state->inputBesideOutput = true;
        if (!m_state->inputErrors.empty()) {
            const int err = m_state->inputErrors.front();
            m_state->inputErrors.pop_front();
            return err;
        }
        // An empty queue gives -EAGAIN at once, as a non-blocking handle does; the waiting is left
        // to waitForInput().
        if (m_state->input.empty())
            return -EAGAIN;
        event = m_state->input.front();
        m_state->input.pop_front();
        return 1;
    }

private:
    // Takes no lock, because its callers already hold the state's mutex and a std::mutex must not
    // be locked twice by one thread. `info` is left as it was when no port matches.
    bool find(int client, int port, Port& info)
    {
        for (const Port& p : m_state->ports) {
            if (p.client == client && p.port == port) {
                info = p;
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<SequencerState> m_state;
    int m_id;
    bool m_sending = false; // inside output(); under m_state->mutex
    snd_midi_event_t* m_decoder = nullptr;
};

// Writing alone is not enough for a destination: other clients may subscribe to it only with the
// second capability as well. The "Meter" port of the typical machine has just the first.
constexpr unsigned Destination = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned Source = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned Hardware =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
constexpr unsigned Software = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE;

// A machine as one usually finds it: the system client, Midi Through, a USB
// interface with an input and an output, and a software synthesizer.
std::shared_ptr<SequencerState> typicalMachine()
{
    auto state = std::make_shared<SequencerState>();
    state->addPort(0, 0, "System", "Timer", Destination | Source, 0);
    state->addPort(0, 1, "System", "Announce", Source | SND_SEQ_PORT_CAP_NO_EXPORT, 0);
    state->addPort(14, 0, "Midi Through", "Midi Through Port-0", Destination | Source, Software);
    state->addPort(24, 0, "UM-ONE", "UM-ONE MIDI 1", Destination | Source, Hardware);
    state->addPort(24, 1, "UM-ONE", "UM-ONE MIDI In", Source, Hardware);
    // Client 129 lies in the range of programs, so this port stands for a destination whose full
    // queue fails a send. Clients 14 and 24 are drivers, where a send waits for room.
    state->addPort(129, 0, "FLUID Synth (1234)", "Synth input port (1234:0)", Destination,
                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                       SND_SEQ_PORT_TYPE_APPLICATION);
    // This port and the next two each miss one condition of a usable destination: this one asks
    // not to be exported, the next cannot be subscribed to, and the last has no MIDI type.
    state->addPort(130, 0, "Recorder", "private", Destination | SND_SEQ_PORT_CAP_NO_EXPORT,
                   SND_SEQ_PORT_TYPE_APPLICATION);
    state->addPort(131, 0, "Meter", "not subscribable", SND_SEQ_PORT_CAP_WRITE,
                   SND_SEQ_PORT_TYPE_APPLICATION);
    state->addPort(132, 0, "Odd", "no MIDI", Destination, SND_SEQ_PORT_TYPE_SPECIFIC);
    return state;
}

// An id is "client:port" and a name is "client name:port name". The tests open these directly,
// without looking them up in the back end's list first.
const PortInfo Synth{"129:0", "FLUID Synth (1234):Synth input port (1234:0)"};
const PortInfo Interface{"24:0", "UM-ONE:UM-ONE MIDI 1"};
const PortInfo Through{"14:0", "Midi Through:Midi Through Port-0"};

MidiResult sendBytes(PortConnection& c, const QByteArray& bytes)
{
    return c.send(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  std::size_t(bytes.size()));
}

QList<QByteArray> bytesOf(const std::vector<Delivered>& delivered)
{
    QList<QByteArray> list;
    for (const Delivered& d : delivered)
        list << d.bytes;
    return list;
}

} // namespace

// Each test builds a back end over two fakes that share `m_state`, drives it through the back end
// and its connections, and then looks at the state to see what reached the sequencer. The state is
// also where a test scripts failures, holds a send or changes the ports behind the back end's
// back.
class TestAlsaBackend : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsDestinationsOfOtherClients();
    void oneClientForListingAndSending();
    void framesEachMessageAsOneEvent_data();
    void framesEachMessageAsOneEvent();
    void refusesWhatIsNoSingleMessage_data();
    void refusesWhatIsNoSingleMessage();
    void sequencerFailuresFailTheSend_data();
    void sequencerFailuresFailTheSend();
    void waitsForRoomAndLosesNothing();
    void fullProgramPortFailsTheSend_data();
    void fullProgramPortFailsTheSend();
    void givesUpWhenRoomNeverComes();
    void interruptEndsAWait();
    void vanishedDestination();
    void removedConnection();
    void openFailures_data();
    void openFailures();
    void closingRemovesOurPort();
    void sequencerThatMayNotBeOpened_data();
    void sequencerThatMayNotBeOpened();
    void announcementsReportPortChanges_data();
    void announcementsReportPortChanges();
    void announcementsReadBesideASend();
    void pacerKeepsTheCableBufferShort_data();
    void pacerKeepsTheCableBufferShort();
    void realSequencerMissing();

private:
    std::unique_ptr<AlsaBackend> makeBackend(std::chrono::milliseconds roomTimeout = 5s)
    {
        // The first handle lists and sends, the second receives the announcements. The default of
        // five seconds is more than a test needs that expects success; tests about waiting pass a
        // short time to see it run out, or a minute to show that something else ended the wait.
        return std::make_unique<AlsaBackend>(
            std::make_unique<FakeSequencer>(m_state, m_state->clientId),
            std::make_unique<FakeSequencer>(m_state, m_state->watcherClientId), roomTimeout);
    }

    std::unique_ptr<PortConnection> openSynth(AlsaBackend& backend)
    {
        return openPort(backend, Synth);
    }

    std::unique_ptr<PortConnection> openPort(AlsaBackend& backend, const PortInfo& port)
    {
        MidiResult result = MidiError::Unspecified;
        auto connection = backend.open(port, result);
        // QVERIFY would expand to a plain return, which a function with a return value cannot
        // have. qFatal ends the run, so callers may use the connection without checking it.
        if (result != MidiError::NoError || !connection)
            qFatal("the port %s did not open", port.id.c_str());
        return connection;
    }

    std::shared_ptr<SequencerState> m_state;
};

void TestAlsaBackend::init()
{
    // Qt Test calls this before each test function and again before each row of its data, so port
    // numbers, counters and scripted answers start afresh every time.
    m_state = typicalMachine();
}

void TestAlsaBackend::cleanup()
{
    m_state.reset();
}

void TestAlsaBackend::listsDestinationsOfOtherClients()
{
    auto backend = makeBackend();
    auto connection = openSynth(*backend); // adds a port of our own client
    QVERIFY(backend->unavailableReason().empty());

    QList<QPair<QString, QString>> got;
    for (const PortInfo& p : backend->ports())
        got << qMakePair(QString::fromStdString(p.id), QString::fromStdString(p.name));
    // Three of the machine's nine ports are left. The system client's two, the input-only port of
    // the interface and the private, unsubscribable and non-MIDI ones are dropped, and so is the
    // port that the open connection added.
    const QList<QPair<QString, QString>> expected{
        {"14:0", "Midi Through:Midi Through Port-0"},
        {"24:0", "UM-ONE:UM-ONE MIDI 1"},
        {"129:0", "FLUID Synth (1234):Synth input port (1234:0)"},
    };
    QCOMPARE(got, expected);
}

void TestAlsaBackend::oneClientForListingAndSending()
{
    auto backend = makeBackend();
    // Listing and two opens follow one another so that a back end which opened the sequencer anew
    // for each of them would show up in the count of opens.
    backend->ports();
    MidiResult result = MidiError::Unspecified;
    auto first = backend->open(Synth, result);
    auto second = backend->open(Interface, result);
    QVERIFY(first && second);
    // And a client of its own for the announcements.
    QCOMPARE(m_state->opens, 2);
    QVERIFY(m_state->announcements);
    // The announcement port and one port per connection.
    QCOMPARE(m_state->ourPorts.size(), std::size_t(3));
    QCOMPARE(m_state->subscriptions.size(), std::size_t(2));
    // The connections are ports of the client that lists and sends.
    for (const auto& subscription : m_state->subscriptions) {
        // The first element of a subscription is our port's number. Finding that number under
        // client 128 shows that the connection hangs on the sending client and not on the
        // announcement client 133.
        QVERIFY(std::any_of(m_state->ports.begin(), m_state->ports.end(), [&](const auto& p) {
            return p.client == 128 && p.port == std::get<0>(subscription);
        }));
    }
}

void TestAlsaBackend::framesEachMessageAsOneEvent_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QList<int>>("types");

    // Turns each string of hex digits into one expected message.
    auto hex = [](std::initializer_list<const char*> parts) {
        QList<QByteArray> list;
        for (const char* p : parts)
            list << QByteArray::fromHex(p);
        return list;
    };
    // The second and third notes come without a status byte and must get the 90 back. The third
    // has velocity 0 and still has to arrive as a note-on event, not as a note-off.
    QTest::addRow("running status")
        << QByteArray::fromHex("90407F417F4200") << hex({"90407F", "90417F", "904200"})
        << QList<int>{SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON};
    // A real-time byte may stand inside another message. It is complete at once, so it goes out
    // first, and the note follows when its last byte has come.
    QTest::addRow("real-time inside a note-on")
        << QByteArray::fromHex("9040F87F") << hex({"F8", "90407F"})
        << QList<int>{SND_SEQ_EVENT_CLOCK, SND_SEQ_EVENT_NOTEON};
    QTest::addRow("real-time inside a SysEx")
        << QByteArray::fromHex("F07D01F802F7") << hex({"F8", "F07D0102F7"})
        << QList<int>{SND_SEQ_EVENT_CLOCK, SND_SEQ_EVENT_SYSEX};
    QTest::addRow("channel and system messages")
        << QByteArray::fromHex("B00107C005E00040F20010F6FE")
        << hex({"B00107", "C005", "E00040", "F20010", "F6", "FE"})
        << QList<int>{SND_SEQ_EVENT_CONTROLLER, SND_SEQ_EVENT_PGMCHANGE,    SND_SEQ_EVENT_PITCHBEND,
                      SND_SEQ_EVENT_SONGPOS,    SND_SEQ_EVENT_TUNE_REQUEST, SND_SEQ_EVENT_SENSING};
    // Two bytes of head, 1021 of data and the end byte make 1024. The remainder by 128 keeps the
    // data below 0x80, where it cannot be taken for a status byte.
    QByteArray telegram = QByteArray::fromHex("F07D");
    for (int k = 0; k < 1021; ++k)
        telegram += char(k % 128);
    telegram += char(0xF7);
    QTest::addRow("a 1024-byte SysEx stays one event")
        << telegram << QList<QByteArray>{telegram} << QList<int>{SND_SEQ_EVENT_SYSEX};
}

void TestAlsaBackend::framesEachMessageAsOneEvent()
{
    QFETCH(QByteArray, run);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QList<int>, types);

    auto backend = makeBackend();
    auto connection = openSynth(*backend);
    std::vector<MidiMessage> messages;
    std::size_t offset = 0;
    // First the run is split here and sent message by message; further down the same bytes go to
    // send() in one piece, and both ways have to give equal events.
    QCOMPARE(frameMidiMessages(reinterpret_cast<const std::uint8_t*>(run.constData()),
                               std::size_t(run.size()), messages, offset),
             MidiError::NoError);
    for (const MidiMessage& m : messages)
        QCOMPARE(connection->send(m.data(), m.size()), MidiError::NoError);
    QCOMPARE(bytesOf(m_state->sent()), events);

    // The run handed over whole gives the same events.
    QCOMPARE(sendBytes(*connection, run), MidiError::NoError);
    const std::vector<Delivered> delivered = m_state->sent();
    // The fake's list keeps growing, so after the second pass it holds the expected events twice
    // over.
    QCOMPARE(bytesOf(delivered), events + events);
    for (std::size_t k = 0; k < delivered.size(); ++k) {
        // The remainder maps the second pass onto the same types: with three events per pass, the
        // fifth delivery, k = 4, is compared with types[1].
        QCOMPARE(delivered[k].type, types[qsizetype(k) % types.size()]);
        QVERIFY(delivered[k].direct);
        QCOMPARE(delivered[k].destClient, 129);
        QCOMPARE(delivered[k].destPort, 0);
        QVERIFY(m_state->ourPorts.count(delivered[k].sourcePort));
    }
    QCOMPARE(connection->status(), MidiError::NoError);
}

void TestAlsaBackend::refusesWhatIsNoSingleMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<MidiResult>("code");

    QTest::addRow("undefined system common")
        << QByteArray::fromHex("F4") << MidiError::NotSupported;
    QTest::addRow("undefined real-time") << QByteArray::fromHex("FD") << MidiError::NotSupported;
    QTest::addRow("cut short") << QByteArray::fromHex("9040") << MidiError::IncompleteMessage;
    QTest::addRow("SysEx without its end")
        << QByteArray::fromHex("F07D01") << MidiError::UnterminatedExclusive;
    QTest::addRow("data alone") << QByteArray::fromHex("40") << MidiError::DataWithoutStatus;
    // The note in front is valid, yet the test expects no attempt at all: the whole buffer has to
    // be checked before its first message goes out.
    QTest::addRow("a good message before an undefined byte")
        << QByteArray::fromHex("90407FF5") << MidiError::NotSupported;
    // One byte above the limit and otherwise a proper SysEx, with start, data below 0x80 and end,
    // so its size is the one thing that can get it refused.
    QByteArray huge(int(AlsaBackend::MaxMessageSize) + 1, '\x01');
    huge[0] = char(0xF0);
    huge[huge.size() - 1] = char(0xF7);
    QTest::addRow("larger than an event may be") << huge << MidiError::MessageTooLarge;
}

void TestAlsaBackend::refusesWhatIsNoSingleMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(MidiResult, code);

    auto backend = makeBackend();
    auto connection = openSynth(*backend);
    QCOMPARE(sendBytes(*connection, message), code);
    // Refused before the sequencer is asked, and not by the sequencer.
    QCOMPARE(m_state->attempts(), 0);
    // The port itself is fine: the next message goes.
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("C005")), MidiError::NoError);
}

void TestAlsaBackend::sequencerFailuresFailTheSend_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<MidiResult>("code");
    QTest::addColumn<MidiResult>("status");

    // `code` is what the send returns and `status` what the connection says of itself afterwards.
    // The two differ for errors that concern one event and leave the connection usable.
    QTest::addRow("destination gone") << -ENOENT << MidiError::NoDevice << MidiError::NoDevice;
    QTest::addRow("sequencer gone") << -ENODEV << MidiError::NoDevice << MidiError::NoDevice;
    QTest::addRow("destination takes no writes")
        << -EPERM << MidiError::AccessDenied << MidiError::NoError;
    QTest::addRow("event refused") << -EINVAL << MidiError::InvalidParameter << MidiError::NoError;
    QTest::addRow("anything else") << -EFAULT << MidiError::Unspecified << MidiError::NoError;
}

void TestAlsaBackend::sequencerFailuresFailTheSend()
{
    QFETCH(int, error);
    QFETCH(MidiResult, code);
    QFETCH(MidiResult, status);

    auto backend = makeBackend();
    auto connection = openSynth(*backend);
    // The error is scripted for one attempt while port 129:0 stays in the fake's list. A status of
    // NoDevice can therefore only come from what the send learned.
    m_state->outputAnswers = {error};
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904040")), code);
    QVERIFY(m_state->sent().empty());
    // A vanished destination or sequencer stays gone even where the port
    // list has not caught up yet; other failures concern that one event.
    QCOMPARE(connection->status(), status);
}

void TestAlsaBackend::waitsForRoomAndLosesNothing()
{
    auto backend = makeBackend();
    // Midi Through is client 14, a driver's port, where lack of room is a reason to wait.
    auto connection = openPort(*backend, Through);
    // A driver's port is full for a while, under both names the kernel uses.
    m_state->outputAnswers = {-EAGAIN, -ENOMEM, -EAGAIN, 0, -ENOMEM, -EAGAIN, 0, 0, -EAGAIN};

    QList<QByteArray> run;
    for (int note = 0x40; note < 0x50; ++note)
        run << QByteArray::fromHex("90") + char(note) + char(0x7F);
    for (const QByteArray& message : run)
        QCOMPARE(sendBytes(*connection, message), MidiError::NoError);
    QCOMPARE(connection->drain(), MidiError::NoError);

    QCOMPARE(bytesOf(m_state->sent()), run);
    // Sixteen notes and six scripted refusals make 22 attempts. The first note needs four of them,
    // the second three, the third one and the fourth two; the rest pass at the first try.
    QCOMPARE(m_state->attempts(), int(run.size()) + 6);
}

// A program's input queue that has no room is marked overrun, and the
// sequencer empties it at that program's next read, messages already handed
// over among them: the send fails at once instead of waiting for room.
void TestAlsaBackend::fullProgramPortFailsTheSend_data()
{
    QTest::addColumn<int>("error");
    QTest::addRow("no room") << -EAGAIN;
    QTest::addRow("no memory") << -ENOMEM;
}

void TestAlsaBackend::fullProgramPortFailsTheSend()
{
    QFETCH(int, error);
    // With a minute to wait for room, a back end that retried here would hang visibly instead of
    // passing by way of its timeout.
    auto backend = makeBackend(60s);
    auto connection = openSynth(*backend);
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904040")), MidiError::NoError);
    m_state->outputAnswers = {error};
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904140")), MidiError::DestinationOverrun);
    // One attempt for each of the two messages: the refused one was not tried again.
    QCOMPARE(m_state->attempts(), 2);
    QCOMPARE(bytesOf(m_state->sent()), QList<QByteArray>{QByteArray::fromHex("904040")});
}

void TestAlsaBackend::givesUpWhenRoomNeverComes()
{
    auto backend = makeBackend(50ms);
    auto connection = openPort(*backend, Through);
    m_state->alwaysAnswer = -EAGAIN;
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("F0010203F7")), MidiError::NotReady);
    // More than one attempt shows that the send kept trying until its 50 ms were over and did not
    // give up at the first refusal.
    QVERIFY(m_state->attempts() > 1);
    QVERIFY(m_state->sent().empty());
}

void TestAlsaBackend::interruptEndsAWait()
{
    auto backend = makeBackend(60s);
    auto connection = openPort(*backend, Through);
    m_state->alwaysAnswer = -EAGAIN;

    // Atomic because the sender thread writes them while the test's thread polls.
    std::atomic<MidiResult> result{MidiError::Unspecified};
    std::atomic<bool> finished{false};
    std::thread sender([&] {
        result = sendBytes(*connection, QByteArray::fromHex("904040"));
        finished = true;
    });
    // With every attempt refused, a third one proves that the send is in its waiting loop, so the
    // interrupt below meets a wait and not a send that has yet to begin.
    QTRY_VERIFY(m_state->attempts() >= 3); // it is waiting for room
    connection->interrupt();
    // Far sooner than the minute the wait would otherwise last.
    QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 5000);
    sender.join();
    QCOMPARE(result.load(), MidiError::NotReady);

    // Interrupted, later sends return at once; after resume they go again.
    const int attempts = m_state->attempts();
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("C005")), MidiError::NotReady);
    QCOMPARE(m_state->attempts(), attempts);
    // The interruption lasts until this call; without it each later send would go on returning
    // NotReady.
    connection->resume();
    m_state->alwaysAnswer = 0;
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("C005")), MidiError::NoError);
    QCOMPARE(bytesOf(m_state->sent()), QList<QByteArray>{QByteArray::fromHex("C005")});
}

void TestAlsaBackend::vanishedDestination()
{
    auto backend = makeBackend();
    std::atomic<int> calls{0};
    // The watcher is set before the port goes, so that the announcement further down has someone
    // to report to.
    backend->watch([&] { ++calls; });
    auto connection = openSynth(*backend);
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904040")), MidiError::NoError);

    // The sequencer removes a dead client's ports at once, and status() asks
    // it, not the announcements: a send needs no time for the news to come
    // before it looks, and the back end names none.
    m_state->removePort(129, 0);
    // Asked before any announcement is queued, so the answer cannot come from the news.
    QCOMPARE(connection->status(), MidiError::NoDevice);
    QCOMPARE(backend->destinationSettle(), std::chrono::milliseconds{0});
    m_state->announce(SND_SEQ_EVENT_PORT_EXIT, 129, 0);
    QTRY_VERIFY(calls.load() > 0);
    QCOMPARE(connection->status(), MidiError::NoDevice);
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("804000")), MidiError::NoDevice);
    QCOMPARE(m_state->sent().size(), std::size_t(1));
    // Midi Through and the interface remain.
    QCOMPARE(backend->ports().size(), std::size_t(2));

    // Another port at the same address later is not ours to write to.
    m_state->addPort(129, 0, "Other", "port", Destination, SND_SEQ_PORT_TYPE_APPLICATION);
    QCOMPARE(connection->status(), MidiError::NoDevice);
    MidiResult result = MidiError::Unspecified;
    // Client 130 exists but has no port 5, so the open has to fail on the port and not on the
    // client.
    QVERIFY(!backend->open({"130:5", "Gone:port"}, result));
    QCOMPARE(result, MidiError::NoDevice);
}

void TestAlsaBackend::removedConnection()
{
    auto backend = makeBackend();
    std::atomic<int> calls{0};
    backend->watch([&] { ++calls; });
    auto connection = openSynth(*backend);
    // A copy of the one subscription there is, kept for two uses: its first element names our port
    // in the announcement, and the whole entry is put back later.
    const auto subscription = *m_state->subscriptions.begin();

    {
        // The announcement reader is running by now, so the test takes the mutex for its own
        // change.
        std::lock_guard lock(m_state->mutex);
        m_state->subscriptions.clear(); // a patchbay removed our connection
    }
    m_state->announce(SND_SEQ_EVENT_PORT_UNSUBSCRIBED, m_state->clientId, std::get<0>(subscription),
                      129, 0);
    QTRY_VERIFY(calls.load() > 0);
    // The destination's port is still there and only the link is gone, hence a code other than
    // NoDevice.
    QCOMPARE(connection->status(), MidiError::ConnectionRemoved);
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904040")), MidiError::ConnectionRemoved);
    QVERIFY(m_state->sent().empty());

    {
        std::lock_guard lock(m_state->mutex);
        m_state->subscriptions.insert(subscription); // and someone made it again
    }
    // Unlike a vanished destination, a removed connection is not remembered: status() follows the
    // subscription and recovers with it.
    QCOMPARE(connection->status(), MidiError::NoError);
    QCOMPARE(sendBytes(*connection, QByteArray::fromHex("904040")), MidiError::NoError);
}

void TestAlsaBackend::openFailures_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("createResult");
    QTest::addColumn<int>("connectResult");
    QTest::addColumn<MidiResult>("code");

    // The first three rows are ids that must not lead to a port. "129:0x" begins with the
    // synthesizer's valid address, so reading just the leading numbers would wrongly open it.
    QTest::addRow("no such port") << "129:7" << 0 << 0 << MidiError::NoDevice;
    QTest::addRow("not an address") << "FLUID Synth" << 0 << 0 << MidiError::NoDevice;
    QTest::addRow("address with more after it") << "129:0x" << 0 << 0 << MidiError::NoDevice;
    QTest::addRow("our port refused") << "129:0" << -ENOMEM << 0 << MidiError::PortRefused;
    QTest::addRow("subscription refused") << "129:0" << 0 << -EPERM << MidiError::AccessDenied;
    QTest::addRow("destination held exclusively") << "129:0" << 0 << -EBUSY << MidiError::Allocated;
}

void TestAlsaBackend::openFailures()
{
    QFETCH(QString, id);
    QFETCH(int, createResult);
    QFETCH(int, connectResult);
    QFETCH(MidiResult, code);

    auto backend = makeBackend();
    const std::size_t ourPorts = m_state->ourPorts.size(); // the announcement port
    m_state->createResult = createResult;
    m_state->connectResult = connectResult;
    // Starts as success, so the test notices if open() fails without writing its code.
    MidiResult result = MidiError::NoError;
    QVERIFY(!backend->open({id.toStdString(), "FLUID Synth"}, result));
    QCOMPARE(result, code);
    // Matters most for the rows where the subscription is refused: our port has been made by then
    // and must be removed again.
    QCOMPARE(m_state->ourPorts.size(), ourPorts); // nothing of the attempt is left
    QVERIFY(m_state->subscriptions.empty());
}

void TestAlsaBackend::closingRemovesOurPort()
{
    auto backend = makeBackend();
    // Counted after the back end is made, so its announcement port is already in the number.
    const std::size_t before = m_state->ourPorts.size();
    auto connection = openSynth(*backend);
    QCOMPARE(m_state->ourPorts.size(), before + 1);
    connection.reset();
    QCOMPARE(m_state->ourPorts.size(), before);
    QVERIFY(m_state->subscriptions.empty());
}

void TestAlsaBackend::sequencerThatMayNotBeOpened_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    // Only the refusal for lack of rights adds advice about the group; a missing device gets the
    // plain system text.
    QTest::addRow("permission denied")
        << -EACCES
        << "The ALSA sequencer (/dev/snd/seq) cannot be opened: Permission denied. Add your "
           "user to the group that owns it (usually \"audio\") and log in again.";
    QTest::addRow("no sequencer in the kernel")
        << -ENODEV << "The ALSA sequencer (/dev/snd/seq) cannot be opened: No such device.";
}

void TestAlsaBackend::sequencerThatMayNotBeOpened()
{
    QFETCH(int, error);
    QFETCH(QString, reason);

    // Set before the back end is made, so that its first attempt to open already fails, whenever
    // that comes.
    m_state->openResult = error;
    auto backend = makeBackend();
    // Watching must also be harmless when there is no sequencer to read from.
    backend->watch([] {});
    QVERIFY(backend->ports().empty());
    QCOMPARE(QString::fromStdString(backend->unavailableReason()), reason);
    MidiResult result = MidiError::NoError;
    QVERIFY(!backend->open(Synth, result));
    QCOMPARE(result, MidiError::NoDevice);
    QVERIFY(m_state->ourPorts.empty());
}

void TestAlsaBackend::announcementsReportPortChanges_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("destClient");
    QTest::addColumn<bool>("reported");

    QTest::addRow("port appears") << int(SND_SEQ_EVENT_PORT_START) << 25 << 0 << 0 << true;
    QTest::addRow("port goes") << int(SND_SEQ_EVENT_PORT_EXIT) << 24 << 0 << 0 << true;
    QTest::addRow("port renamed") << int(SND_SEQ_EVENT_PORT_CHANGE) << 24 << 0 << 0 << true;
    QTest::addRow("client appears") << int(SND_SEQ_EVENT_CLIENT_START) << 25 << 0 << 0 << true;
    QTest::addRow("client goes") << int(SND_SEQ_EVENT_CLIENT_EXIT) << 24 << 0 << 0 << true;
    // Opening and closing connections makes and removes ports of our own clients, 128 and 133.
    // These rows expect that such changes do not come back as news about the system's ports.
    QTest::addRow("our own port appears")
        << int(SND_SEQ_EVENT_PORT_START) << 128 << 5 << 0 << false;
    QTest::addRow("our announcement client's port changes")
        << int(SND_SEQ_EVENT_PORT_CHANGE) << 133 << 0 << 0 << false;
    // For subscription events the first address is the sender. It is our client 128 here and
    // client 24 in the next row, and this alone decides whether the removal is reported.
    QTest::addRow("our connection removed")
        << int(SND_SEQ_EVENT_PORT_UNSUBSCRIBED) << 128 << 1 << 129 << true;
    QTest::addRow("connection of others removed")
        << int(SND_SEQ_EVENT_PORT_UNSUBSCRIBED) << 24 << 1 << 129 << false;
    QTest::addRow("connection made")
        << int(SND_SEQ_EVENT_PORT_SUBSCRIBED) << 128 << 1 << 129 << false;
}

void TestAlsaBackend::announcementsReportPortChanges()
{
    QFETCH(int, type);
    QFETCH(int, client);
    QFETCH(int, port);
    QFETCH(int, destClient);
    QFETCH(bool, reported);

    auto backend = makeBackend();
    std::atomic<int> calls{0};
    backend->watch([&] { ++calls; });
    QTRY_VERIFY(m_state->waitCount() > 0); // the reader is ready
    const int waits = m_state->waitCount();
    m_state->announce(type, client, port, destClient, 0);
    // Waiting until the reader is done gives the expected 0 calls its meaning: the event was read
    // and passed over, and is not merely still on its way.
    QTRY_VERIFY(m_state->inputSettled(waits));
    QCOMPARE(calls.load(), reported ? 1 : 0);

    // An overflow of our input queue may have swallowed any change.
    const int again = m_state->waitCount();
    m_state->overflowInput();
    QTRY_VERIFY(m_state->inputSettled(again));
    // The overflow itself is one more report, even in the rows whose event was ignored: 1 + 1 = 2
    // or 0 + 1 = 1.
    QCOMPARE(calls.load(), reported ? 2 : 1);
}

// A send waits inside the sequencer while an announcement arrives. An
// alsa-lib handle is not for two threads at once: the announcement is read on
// a handle that no send uses, and the send does not hold it up.
void TestAlsaBackend::announcementsReadBesideASend()
{
    auto backend = makeBackend();
    std::atomic<int> calls{0};
    backend->watch([&] { ++calls; });
    // The reader is waiting before the send begins, so both handles are in use at the same time.
    QTRY_VERIFY(m_state->waitCount() > 0);
    auto connection = openSynth(*backend);

    m_state->holdOutput(true);
    std::atomic<MidiResult> result{MidiError::Unspecified};
    std::thread sender([&] { result = sendBytes(*connection, QByteArray::fromHex("904040")); });
    // Runs at every way out, a failed check included. A joinable std::thread must not be
    // destroyed, and the join would not end while the fake holds the output. Declared after the
    // connection, so the sender is finished before the connection goes.
    const auto release = qScopeGuard([&] {
        m_state->holdOutput(false);
        sender.join();
    });
    QTRY_COMPARE(m_state->heldOutputs(), 1);
    m_state->announce(SND_SEQ_EVENT_PORT_START, 25, 0);
    QTRY_COMPARE(calls.load(), 1);
    {
        std::lock_guard lock(m_state->mutex);
        // The fake sets this when input() is called on a handle that is inside output().
        QVERIFY(!m_state->inputBesideOutput);
    }
    QCOMPARE(m_state->heldOutputs(), 1); // still sending all the while

    m_state->holdOutput(false);
    QTRY_COMPARE(result.load(), MidiError::NoError);
    QCOMPARE(bytesOf(m_state->sent()), QList<QByteArray>{QByteArray::fromHex("904040")});
}

void TestAlsaBackend::pacerKeepsTheCableBufferShort_data()
{
    QTest::addColumn<QList<int>>("sent"); // bytes sent at time 0
    QTest::addColumn<int>("atMs");        // when the next message is asked for
    QTest::addColumn<int>("bytes");       // its size
    QTest::addColumn<int>("waitMs");      // how long it must wait, rounded up

    // The waits follow from the speed of a MIDI cable, 3125 bytes a second or 0.32 ms a byte. In
    // these rows up to 2048 bytes may be under way: a third 1024 has to wait until 1024 bytes are
    // out, 327.68 ms, and after 200 ms 127.68 of them are left. By 700 ms both telegrams, 655.36
    // ms long, have drained.
    QTest::addRow("idle cable") << QList<int>{} << 0 << 1024 << 0;
    QTest::addRow("two telegrams fit") << QList<int>{1024} << 0 << 1024 << 0;
    QTest::addRow("the third waits for one to drain") << QList<int>{1024, 1024} << 0 << 1024 << 328;
    QTest::addRow("partly drained") << QList<int>{1024, 1024} << 200 << 1024 << 128;
    QTest::addRow("fully drained") << QList<int>{1024, 1024} << 700 << 1024 << 0;
    // Three bytes too many take 0.96 ms to drain, rounded up to 1.
    QTest::addRow("a short message behind a full backlog") << QList<int>{2048} << 0 << 3 << 1;
    // 4096 bytes can never fit into the backlog, so the message goes when the cable is empty: 100
    // bytes take 32 ms.
    QTest::addRow("a message above the backlog waits for an idle cable")
        << QList<int>{100} << 0 << 4096 << 32;
}

void TestAlsaBackend::pacerKeepsTheCableBufferShort()
{
    QFETCH(QList<int>, sent);
    QFETCH(int, atMs);
    QFETCH(int, bytes);
    QFETCH(int, waitMs);

    AlsaWirePacer pacer;
    // A made-up instant. The pacer gets its times as arguments, so the test reaches 700 ms later
    // without sleeping and does not depend on the machine's load.
    const AlsaWirePacer::Clock::time_point start{std::chrono::seconds(100)};
    for (int n : sent)
        pacer.sent(std::size_t(n), start);
    const auto delay = pacer.delay(std::size_t(bytes), start + std::chrono::milliseconds(atMs));
    QCOMPARE(int(std::chrono::ceil<std::chrono::milliseconds>(delay).count()), waitMs);
}

void TestAlsaBackend::realSequencerMissing()
{
    // alsa-lib itself, on a machine without the sequencer device.
    if (QFile::exists("/dev/snd/seq"))
        QSKIP("this machine has an ALSA sequencer device");
    // Made without fakes, so the calls go to alsa-lib itself.
    AlsaBackend backend;
    backend.watch([] {});
    QVERIFY(backend.ports().empty());
    // Only the beginning is compared, since the system's text after it depends on why the device
    // cannot be opened on this machine.
    QVERIFY(QString::fromStdString(backend.unavailableReason())
                .startsWith("The ALSA sequencer (/dev/snd/seq) cannot be opened: "));
    MidiResult result = MidiError::NoError;
    QVERIFY(!backend.open(Synth, result));
    QCOMPARE(result, MidiError::NoDevice);
}

// Runs the tests under a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code that the Q_OBJECT class needs, as that class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestAlsaBackend)
#include "tst_alsabackend.moc"
