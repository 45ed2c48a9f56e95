/*
 * Carries the sequencer interface over to alsa-lib, one handle per object. A caller opens the
 * object first, since the other calls use the handle without checking it. Senders, port changes
 * and queries then take turns on one mutex, while a single reading thread alternates between
 * waiting and reading without that mutex. An eventfd beside the handle lets another thread end the
 * wait for good. Failures come back as negative error numbers, except in the port listing, which
 * just ends early.
 */
#include "midihost/alsa/AlsaSequencer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace korvan {

namespace {

// alsa-lib prints its own complaints on the terminal; we report every
// failure through the results instead.
void silent(const char*, int, const char*, int, const char*, ...) {}

class RealSequencer : public AlsaSequencer {
public:
    ~RealSequencer() override
    {
        if (m_seq)
            snd_seq_close(m_seq);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    // The non-blocking mode matters to both directions: a full destination or an empty input gives
    // -EAGAIN at once, so a sender never sleeps in alsa-lib while it holds the mutex.
    int open(const char* name) override
    {
        // The error handler belongs to the whole library, not to one handle, so it is set once
        // however many objects are opened.
        static std::once_flag once;
        std::call_once(once, [] { snd_lib_error_set_handler(&silent); });
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            return -errno;
        const int err = snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0) {
            // Keeps the destructor from closing a handle that was never opened; the eventfd made
            // above is still closed there.
            m_seq = nullptr;
            return err;
        }
        return snd_seq_set_client_name(m_seq, name);
    }

    int clientId() override { return snd_seq_client_id(m_seq); }

    int createPort(const char* name, unsigned capability, unsigned type) override
    {
        std::lock_guard lock(m_mutex);
        return snd_seq_create_simple_port(m_seq, name, capability, type);
    }

    int deletePort(int port) override
    {
        std::lock_guard lock(m_mutex);
        return snd_seq_delete_simple_port(m_seq, port);
    }

    std::vector<Port> ports() override
    {
        std::vector<Port> list;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        std::lock_guard lock(m_mutex);
        // The query looks for the next number above the one stored, so -1 makes client 0 the first
        // candidate. Each answer overwrites `client` and is the starting point of the next step.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            snd_seq_port_info_set_client(port, id);
            // Starts afresh for each client; otherwise the search would go on from the last port
            // number of the client before.
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_seq, port) >= 0)
                list.push_back(describe(client, port));
        }
        return list;
    }

    int portInfo(int client, int port, Port& info) override
    {
        snd_seq_client_info_t* c = nullptr;
        snd_seq_port_info_t* p = nullptr;
        snd_seq_client_info_alloca(&c);
        snd_seq_port_info_alloca(&p);
        std::lock_guard lock(m_mutex);
        if (const int err = snd_seq_get_any_client_info(m_seq, client, c); err < 0)
            return err;
        // The client may vanish between the two queries; this one then fails, and `info` is left
        // as the caller passed it.
        if (const int err = snd_seq_get_any_port_info(m_seq, client, port, p); err < 0)
            return err;
        info = describe(c, p);
        return 0;
    }

    int connectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return snd_seq_connect_to(m_seq, ourPort, client, port);
    }

    int disconnectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return snd_seq_disconnect_to(m_seq, ourPort, client, port);
    }

    int subscribedTo(int ourPort, int client, int port) override
    {
        snd_seq_port_subscribe_t* sub = nullptr;
        snd_seq_port_subscribe_alloca(&sub);
        std::lock_guard lock(m_mutex);
        const snd_seq_addr_t sender{static_cast<unsigned char>(snd_seq_client_id(m_seq)),
                                    static_cast<unsigned char>(ourPort)};
        const snd_seq_addr_t dest{static_cast<unsigned char>(client),
                                  static_cast<unsigned char>(port)};
        snd_seq_port_subscribe_set_sender(sub, &sender);
        snd_seq_port_subscribe_set_dest(sub, &dest);
        return snd_seq_get_port_subscription(m_seq, sub);
    }

    int connectFrom(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return snd_seq_connect_from(m_seq, ourPort, client, port);
    }

    int output(snd_seq_event_t& event) override
    {
        // alsa-lib copies a variable-length event into one buffer of the
        // handle: one event at a time.
        std::lock_guard lock(m_mutex);
        return snd_seq_event_output_direct(m_seq, &event);
    }

    // Poll sees only what is still in the kernel, and one read may bring several events into
    // alsa-lib's own buffer. The reader should therefore call `input` until it gives -EAGAIN
    // before it waits again.
    bool waitForInput() override
    {
        const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
        // Slot 0 is the wake descriptor and the sequencer's follow: with a count of 1 there are
        // two entries.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(m_seq, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
        fds[0] = {m_wakeFd, POLLIN, 0};
        for (;;) {
            const int n = ::poll(fds.data(), fds.size(), -1);
            if (n < 0 && errno == EINTR)
                continue;
            // A wake wins over events that are ready at the same time, and a failed poll ends the
            // wait likewise.
            if (n < 0 || fds[0].revents)
                return false;
            return true;
        }
    }

    void wake() override
    {
        const std::uint64_t one = 1;
        // Nothing ever reads the counter back, so the descriptor stays readable and later waits
        // end at once. Should the counter be full, the write fails without blocking, and it is
        // readable all the same.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }

    int input(snd_seq_event_t& event) override
    {
        // Read only on a handle of its own, by the one thread that reads
        // announcements (see AlsaBackend): no other thread touches it.
        snd_seq_event_t* next = nullptr;
        const int err = snd_seq_event_input(m_seq, &next);
        if (err < 0)
            return err;
        if (!next)
            return -EAGAIN;
        // Copies the event structure only: the data of a variable-length event still lies in the
        // handle's buffer, and the next read may overwrite it.
        event = *next;
        return 1;
    }

private:
    // Both arguments must describe the same client. The names are copied into strings, because the
    // callers' info blocks are stack memory that ends with their call.
    static Port describe(snd_seq_client_info_t* client, snd_seq_port_info_t* port)
    {
        Port p;
        p.client = snd_seq_port_info_get_client(port);
        p.port = snd_seq_port_info_get_port(port);
        p.clientName = snd_seq_client_info_get_name(client);
        p.portName = snd_seq_port_info_get_name(port);
        p.capability = snd_seq_port_info_get_capability(port);
        p.type = snd_seq_port_info_get_type(port);
        p.userClient = snd_seq_client_info_get_type(client) == SND_SEQ_USER_CLIENT;
        return p;
    }

    snd_seq_t* m_seq = nullptr;
    int m_wakeFd = -1;
    std::mutex m_mutex;
};

} // namespace

std::unique_ptr<AlsaSequencer> makeAlsaSequencer()
{
    return std::make_unique<RealSequencer>();
}

} // namespace korvan
