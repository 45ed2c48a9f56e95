// The JACK back end over a scripted server of our own: the test runs the
// server's periods itself, so it can show what a connection's drain waits
// for (the period that carries the bytes and a quiet one after it) and what
// it says when the connection, the destination or the server goes between
// the two; a message too large for any period, messages spread over
// periods, a reset while bytes wait; the ring that feeds the process
// callback; and the text when the JACK library cannot be loaded.

#include "midihost/alsa/AlsaLibrary.h"
#include "midihost/jack/JackBackend.h"
#include "midihost/jack/JackLibrary.h"
#include "midihost/jack/JackOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace korvan;
using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;

// The opaque types of libjack, as this scripted server has them.
struct _jack_port {
    std::string name;
    bool ours = false;
    std::size_t capacity = 0;    // of the period buffer, in event bytes
    std::vector<Bytes> events;   // this period's buffer
    std::vector<Bytes> received; // what reached it, as a destination
};
struct _jack_client {};

namespace {

class FakeServer;
FakeServer* server = nullptr;

// One JACK server, answering the calls of the table below. Its periods run
// only when the test calls cycle().
class FakeServer {
public:
    FakeServer()
    {
        server = this;
        add("dest:in");
    }
    ~FakeServer() { server = nullptr; }

    jack_port_t* add(const std::string& name)
    {
        auto port = std::make_unique<jack_port_t>();
        port->name = name;
        jack_port_t* p = port.get();
        ports[name] = std::move(port);
        return p;
    }

    // One period: the process callback fills our ports' buffers, and the
    // server hands each buffer's events to the ports it is connected to.
    void cycle(jack_nframes_t frames = 256)
    {
        std::lock_guard lock(mutex);
        if (!process)
            return; // no client: the period carries nothing of ours
        process(frames, processArg);
        for (const auto& [from, to] : connections) {
            const auto source = ports.find(from);
            const auto dest = ports.find(to);
            if (source != ports.end() && dest != ports.end())
                for (const Bytes& event : source->second->events)
                    dest->second->received.push_back(event);
        }
    }

    std::vector<Bytes> received(const std::string& name = "dest:in")
    {
        std::lock_guard lock(mutex);
        return ports.at(name)->received;
    }

    // Someone else (a patchbay) removes our connections to `to`.
    void disconnectFrom(const std::string& to)
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();)
            it = it->second == to ? connections.erase(it) : std::next(it);
    }
    // The destination's client goes away.
    void remove(const std::string& name)
    {
        disconnectFrom(name);
        std::lock_guard lock(mutex);
        ports.erase(name);
    }
    // The server drops our client.
    void shutDown()
    {
        std::lock_guard lock(mutex);
        up = false;
        if (shutdown)
            shutdown(shutdownArg);
    }

    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<jack_port_t>> ports;
    std::set<std::pair<std::string, std::string>> connections;
    std::size_t capacity = 1024; // of every port buffer we register
    bool up = true;
    _jack_client client;
    JackProcessCallback process = nullptr;
    void* processArg = nullptr;
    JackShutdownCallback shutdown = nullptr;
    void* shutdownArg = nullptr;
};

jack_client_t* openClient(const char*, jack_options_t, jack_status_t* status, ...)
{
    std::lock_guard lock(server->mutex);
    if (!server->up) {
        *status = JackServerFailed;
        return nullptr;
    }
    return &server->client;
}

JackLibrary scriptedLibrary()
{
    JackLibrary jack;
    jack.jack_client_open = openClient;
    // As libjack's: once it returns, no callback of the client runs.
    jack.jack_client_close = [](jack_client_t*) {
        std::lock_guard lock(server->mutex);
        server->process = nullptr;
        server->shutdown = nullptr;
        return 0;
    };
    jack.jack_activate = [](jack_client_t*) { return 0; };
    jack.jack_on_shutdown = [](jack_client_t*, JackShutdownCallback f, void* arg) {
        std::lock_guard lock(server->mutex);
        server->shutdown = f;
        server->shutdownArg = arg;
    };
    jack.jack_set_process_callback = [](jack_client_t*, JackProcessCallback f, void* arg) {
        std::lock_guard lock(server->mutex);
        server->process = f;
        server->processArg = arg;
        return 0;
    };
    jack.jack_set_port_registration_callback = [](jack_client_t*, JackPortRegistrationCallback,
                                                  void*) { return 0; };
    jack.jack_set_error_function = [](void (*)(const char*)) {};
    jack.jack_set_info_function = [](void (*)(const char*)) {};
    jack.jack_get_ports = [](jack_client_t*, const char*, const char*,
                             unsigned long) -> const char** {
        std::lock_guard lock(server->mutex);
        std::vector<const char*> names;
        for (const auto& [name, port] : server->ports)
            if (!port->ours)
                names.push_back(port->name.c_str());
        auto list = static_cast<const char**>(std::calloc(names.size() + 1, sizeof(char*)));
        std::copy(names.begin(), names.end(), list);
        return list;
    };
    jack.jack_free = [](void* p) { std::free(p); };
    jack.jack_port_by_name = [](jack_client_t*, const char* name) -> jack_port_t* {
        std::lock_guard lock(server->mutex);
        const auto it = server->ports.find(name);
        return it == server->ports.end() ? nullptr : it->second.get();
    };
    jack.jack_port_register = [](jack_client_t*, const char* name, const char*, unsigned long,
                                 unsigned long) -> jack_port_t* {
        std::lock_guard lock(server->mutex);
        jack_port_t* port = server->add(std::string("korvan:") + name);
        port->ours = true;
        port->capacity = server->capacity;
        return port;
    };
    jack.jack_port_unregister = [](jack_client_t*, jack_port_t* port) {
        std::lock_guard lock(server->mutex);
        server->ports.erase(port->name);
        return 0;
    };
    jack.jack_port_name = [](const jack_port_t* port) { return port->name.c_str(); };
    jack.jack_connect = [](jack_client_t*, const char* from, const char* to) {
        std::lock_guard lock(server->mutex);
        if (!server->ports.count(to))
            return -1;
        server->connections.insert({from, to});
        return 0;
    };
    jack.jack_port_disconnect = [](jack_client_t*, jack_port_t* port) {
        std::lock_guard lock(server->mutex);
        for (auto it = server->connections.begin(); it != server->connections.end();)
            it = it->first == port->name ? server->connections.erase(it) : std::next(it);
        return 0;
    };
    jack.jack_port_connected_to = [](const jack_port_t* port, const char* name) {
        std::lock_guard lock(server->mutex);
        return int(server->connections.count({port->name, name}));
    };
    jack.jack_port_get_buffer = [](jack_port_t* port, jack_nframes_t) -> void* { return port; };
    jack.jack_midi_clear_buffer = [](void* buffer) {
        static_cast<jack_port_t*>(buffer)->events.clear();
    };
    jack.jack_midi_max_event_size = [](void* buffer) -> std::size_t {
        const auto* port = static_cast<jack_port_t*>(buffer);
        std::size_t used = 0;
        for (const Bytes& event : port->events)
            used += event.size();
        return port->capacity - used;
    };
    jack.jack_midi_event_reserve = [](void* buffer, jack_nframes_t,
                                      std::size_t size) -> jack_midi_data_t* {
        auto* port = static_cast<jack_port_t*>(buffer);
        port->events.emplace_back(size);
        return port->events.back().data();
    };
    return jack;
}

Bytes sysex(std::size_t length, std::uint8_t fill)
{
    Bytes bytes(length, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// A back end over the scripted server, with one connection to dest:in.
struct Rig {
    Rig(std::size_t capacity = 1024)
    {
        fake.capacity = capacity;
        // As the system does: the ports are listed before one is opened.
        EXPECT_EQ(backend.ports().size(), 1u);
        MidiResult result = MidiError::Unspecified;
        connection = backend.open({"dest:in", "dest:in"}, result);
        EXPECT_EQ(result, MidiError::NoError);
    }
    ~Rig()
    {
        // The port leaves the server after two more periods (or a bound):
        // the server runs on while the back end goes.
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done) {
                if (fake.up)
                    fake.cycle();
                std::this_thread::sleep_for(1ms);
            }
        });
        connection.reset();
        owned.reset();
        done = true;
        clock.join();
    }

    MidiResult send(const Bytes& bytes) { return connection->send(bytes.data(), bytes.size()); }
    std::future<MidiResult> drain()
    {
        return std::async(std::launch::async, [this] { return connection->drain(); });
    }

    FakeServer fake;
    JackLibrary jack = scriptedLibrary();
    std::unique_ptr<JackBackend> owned = std::make_unique<JackBackend>(jack);
    JackBackend& backend = *owned;
    std::unique_ptr<PortConnection> connection;
};

bool waiting(std::future<MidiResult>& f)
{
    return f.wait_for(50ms) == std::future_status::timeout;
}

// Runs periods, as a server does, until the drain has ended (at most a few
// hundred); its result.
MidiResult drainedResult(FakeServer& fake, std::future<MidiResult>& drained)
{
    for (int i = 0; i < 300 && drained.wait_for(5ms) != std::future_status::ready; ++i)
        fake.cycle();
    EXPECT_EQ(drained.wait_for(5s), std::future_status::ready);
    return drained.get();
}

} // namespace

TEST(JackBackend, ListsTheServersInputs)
{
    Rig rig;
    const std::vector<PortInfo> ports = rig.backend.ports();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].id, "dest:in");
    EXPECT_EQ(ports[0].name, "dest:in");
}

// A server notices a receiving client that was killed only some periods
// later (at 128 frames, up to about 530 ms after a SIGKILL), and lists it
// until then: a send must give it at least that long before it looks.
TEST(JackBackend, GivesTheServerTimeToNoticeADeadReceiver)
{
    Rig rig;
    EXPECT_GT(rig.backend.destinationSettle(), 530ms);
}

// The drain ends only after the period that carried the bytes and a later
// one that left the port's buffer empty; what happens between the two
// decides what it says.
TEST(JackBackend, DrainWaitsForDeliveryAndTellsWhatWentWrong)
{
    const struct {
        const char* name;
        void (*between)(FakeServer&);
        MidiResult drained;
    } cases[] = {
        {"nothing", [](FakeServer&) {}, MidiError::NoError},
        {"connection removed", [](FakeServer& s) { s.disconnectFrom("dest:in"); },
         MidiError::ConnectionRemoved},
        {"destination gone", [](FakeServer& s) { s.remove("dest:in"); }, MidiError::NoDevice},
        {"server dropped us", [](FakeServer& s) { s.shutDown(); }, MidiError::NoDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const Bytes message = sysex(6, 0x11);
        ASSERT_EQ(rig.send(message), MidiError::NoError);
        auto drained = rig.drain();
        EXPECT_TRUE(waiting(drained)) << "drained before any period";
        rig.fake.cycle();
        EXPECT_EQ(rig.fake.received(), std::vector<Bytes>{message});
        c.between(rig.fake);
        if (rig.fake.up) {
            EXPECT_TRUE(waiting(drained)) << "drained in the carrying period";
        }
        EXPECT_EQ(drainedResult(rig.fake, drained), c.drained);
    }
}

// Messages that do not fit one period's buffer go out in the next ones, in
// order, each whole; the drain waits for the last and a quiet period.
TEST(JackBackend, MessagesSpreadOverPeriods)
{
    Rig rig(10);
    const Bytes first = sysex(6, 0x21), second = sysex(6, 0x22);
    rig.fake.cycle(); // the connection learns the buffer's size
    ASSERT_EQ(rig.send(first), MidiError::NoError);
    ASSERT_EQ(rig.send(second), MidiError::NoError);
    auto drained = rig.drain();
    rig.fake.cycle();
    EXPECT_EQ(rig.fake.received(), std::vector<Bytes>{first});
    rig.fake.cycle();
    EXPECT_EQ(rig.fake.received(), (std::vector<Bytes>{first, second}));
    EXPECT_TRUE(waiting(drained));
    EXPECT_EQ(drainedResult(rig.fake, drained), MidiError::NoError);
}

// A message that no period can hold is dropped rather than left to stall
// the ring: the drain says so, and the next message goes out.
TEST(JackBackend, MessageTooLargeForAnyPeriodIsDropped)
{
    Rig rig(8);
    // Before the first period the connection cannot know the buffer's size.
    ASSERT_EQ(rig.send(sysex(16, 0x31)), MidiError::NoError);
    auto drained = rig.drain();
    EXPECT_EQ(drainedResult(rig.fake, drained), MidiError::MessageTooLarge);
    EXPECT_TRUE(rig.fake.received().empty());
    // Now it knows, and refuses at once.
    EXPECT_EQ(rig.send(sysex(16, 0x32)), MidiError::MessageTooLarge);

    const Bytes small = sysex(4, 0x33);
    ASSERT_EQ(rig.send(small), MidiError::NoError);
    drained = rig.drain();
    EXPECT_EQ(drainedResult(rig.fake, drained), MidiError::NoError);
    EXPECT_EQ(rig.fake.received(), std::vector<Bytes>{small});
}

// A reset ends a drain at once, and the next period drops what the ring
// still held: none of it reaches the destination. Resumed, the connection
// sends again.
TEST(JackBackend, InterruptDropsWhatWaits)
{
    Rig rig;
    ASSERT_EQ(rig.send(sysex(6, 0x41)), MidiError::NoError);
    auto drained = rig.drain();
    EXPECT_TRUE(waiting(drained));
    rig.connection->interrupt();
    ASSERT_EQ(drained.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(drained.get(), MidiError::NotReady);
    rig.fake.cycle();
    EXPECT_TRUE(rig.fake.received().empty());

    rig.connection->resume();
    const Bytes after = sysex(6, 0x42);
    ASSERT_EQ(rig.send(after), MidiError::NoError);
    drained = rig.drain();
    EXPECT_EQ(drainedResult(rig.fake, drained), MidiError::NoError);
    EXPECT_EQ(rig.fake.received(), std::vector<Bytes>{after});
}

// The ring keeps every byte in order across its end, and tells its space.
TEST(JackRing, WrapsAroundItsEnd)
{
    JackRing ring(8);
    EXPECT_EQ(ring.writeSpace(), 8u);
    const char first[] = "abcde";
    ring.write(first, 5);
    char out[8] = {};
    ring.read(out, 5);
    EXPECT_EQ(std::string(out, 5), "abcde");
    const char second[] = "012345";
    ring.write(second, 6); // across the end
    EXPECT_EQ(ring.readSpace(), 6u);
    EXPECT_EQ(ring.writeSpace(), 2u);
    ring.peek(out, 6);
    EXPECT_EQ(std::string(out, 6), "012345");
    ring.skip(2);
    ring.read(out, 4);
    EXPECT_EQ(std::string(out, 4), "2345");
    EXPECT_EQ(ring.readSpace(), 0u);
}

// A library that is not there, or is not libjack: no table, and a text that
// says why there are no ports of it.
TEST(MidiLibraries, MissingLibraryIsSaidPlainly)
{
    JackLibrary jack;
    std::string why;
    EXPECT_FALSE(JackLibrary::load("libkorvan-absent.so.0", jack, why));
    EXPECT_EQ(why, "JACK ports are not listed: the JACK library (libkorvan-absent.so.0) is not "
                   "installed.");
    EXPECT_EQ(jack.jack_client_open, nullptr);
    EXPECT_FALSE(JackLibrary::load("libc.so.6", jack, why));
    EXPECT_EQ(why, "JACK ports are not listed: the JACK library (libc.so.6) has no "
                   "jack_client_open.");

    AlsaLibrary alsa;
    EXPECT_FALSE(AlsaLibrary::load("libkorvan-absent.so.2", alsa, why));
    EXPECT_EQ(why, "ALSA ports are not listed: the ALSA library (libkorvan-absent.so.2) is not "
                   "installed.");
}
