// A JACK client with one MIDI input, "NAME:input", that prints every event it
// receives at once, one line each: the event's frame in its period, a colon
// and its bytes as hex pairs ("12: f0 7d 01 f7"). Unlike other dump programs
// it takes every event as it comes (any size, any kind), and flushes each
// line, so a test that counts lines sees every event that arrived even when
// it stops the program right after.
//
// The process callback only copies events into a ring; the main thread
// prints them. "ready" on standard error says the port is registered and
// the client active.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <semaphore.h>
#include <string>
#include <vector>

namespace {

jack_port_t* g_input = nullptr;
jack_ringbuffer_t* g_ring = nullptr;
sem_t g_wake;
std::atomic<bool> g_quit{false};
std::atomic<bool> g_overrun{false};

struct Record {
    std::uint32_t frame;
    std::uint32_t size;
};

int process(jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer(g_input, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0)
            continue;
        const Record header{event.time, std::uint32_t(event.size)};
        if (jack_ringbuffer_write_space(g_ring) < sizeof header + event.size) {
            g_overrun = true;
            continue;
        }
        jack_ringbuffer_write(g_ring, reinterpret_cast<const char*>(&header), sizeof header);
        jack_ringbuffer_write(g_ring, reinterpret_cast<const char*>(event.buffer), event.size);
    }
    if (count)
        sem_post(&g_wake);
    return 0;
}

void shutdown(void*)
{
    g_quit = true;
    sem_post(&g_wake);
}

void quit(int)
{
    g_quit = true;
    sem_post(&g_wake);
}

void printPending()
{
    std::vector<unsigned char> data;
    for (;;) {
        Record header{};
        if (jack_ringbuffer_read_space(g_ring) < sizeof header)
            break;
        jack_ringbuffer_read(g_ring, reinterpret_cast<char*>(&header), sizeof header);
        data.resize(header.size);
        jack_ringbuffer_read(g_ring, reinterpret_cast<char*>(data.data()), header.size);
        std::string line = std::to_string(header.frame) + ":";
        char pair[4];
        for (unsigned char byte : data) {
            std::snprintf(pair, sizeof pair, " %02x", byte);
            line += pair;
        }
        line += '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (g_overrun.exchange(false)) {
        std::fputs("overrun: events were dropped\n", stdout);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLIENT-NAME\n", argv[0]);
        return 1;
    }
    sem_init(&g_wake, 0, 0);
    std::signal(SIGTERM, quit);
    std::signal(SIGINT, quit);
    g_ring = jack_ringbuffer_create(1 << 20);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "cannot reach the JACK server (status 0x%x)\n", unsigned(status));
        return 2;
    }
    g_input = jack_port_register(client, "input", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!g_input || jack_set_process_callback(client, process, nullptr) != 0) {
        std::fprintf(stderr, "cannot register the input port\n");
        jack_client_close(client);
        return 2;
    }
    jack_on_shutdown(client, shutdown, nullptr);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "cannot activate the client\n");
        jack_client_close(client);
        return 2;
    }
    std::fputs("ready\n", stderr);
    while (!g_quit) {
        while (sem_wait(&g_wake) != 0 && !g_quit) {
        }
        printPending();
    }
    jack_deactivate(client);
    printPending();
    jack_client_close(client);
    jack_ringbuffer_free(g_ring);
    return 0;
}
