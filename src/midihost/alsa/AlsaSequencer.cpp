/*
 * Carries out the sequencer interface on one alsa-lib handle, calling through the table that
 * alsa() gives, so the library must have loaded before any of this runs. open() comes first, since
 * the other calls use the handle and the eventfd that it makes. Listing and lookup fill opaque
 * records, which describe() turns into plain Port values. On the input side waitForInput() sleeps
 * on ALSA's descriptors and the eventfd together, input() then takes one event without blocking,
 * and wake() ends the sleep from another thread.
 */
#include "midihost/alsa/AlsaSequencer.h"
#include "midihost/alsa/AlsaLibrary.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>

namespace korvan {

namespace {

// alsa-lib prints its own complaints on the terminal; we report every
// failure through the results instead.
void silent(const char*, int, const char*, int, const char*, ...) {}

// One of alsa-lib's opaque records, zero-filled, of the size that the loaded
// library gives for it (what its _alloca macros do, without naming it).
template <typename T> class Record {
public:
    // Rounds the size up to whole max_align_t units, which also aligns the record for any type:
    // where a unit has 32 bytes, a record of 40 takes (40 + 31) / 32 = 2 units. The trailing ()
    // zeroes them.
    explicit Record(std::size_t size)
        : m_bytes(new std::max_align_t[(size + sizeof(std::max_align_t) - 1) /
                                       sizeof(std::max_align_t)]())
    {
    }
    T* get() { return reinterpret_cast<T*>(m_bytes.get()); }

private:
    std::unique_ptr<std::max_align_t[]> m_bytes;
};

class RealSequencer : public AlsaSequencer {
public:
    // Also cleans up after an open() that failed halfway, which is why each resource is tested by
    // itself.
    ~RealSequencer() override
    {
        if (m_seq)
            alsa().snd_seq_close(m_seq);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    int open(const char* name) override
    {
        static std::once_flag once;
        // The error handler belongs to the whole library, not to one handle, so it is set once
        // however many sequencers are opened.
        std::call_once(once, [] { alsa().snd_lib_error_set_handler(&silent); });
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            return -errno;
        const int err =
            alsa().snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0) {
            // Keeps the destructor from closing a handle that was never opened.
            m_seq = nullptr;
            return err;
        }
        return alsa().snd_seq_set_client_name(m_seq, name);
    }

    int clientId() override { return alsa().snd_seq_client_id(m_seq); }

    int createPort(const char* name, unsigned capability, unsigned type) override
    {
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_create_simple_port(m_seq, name, capability, type);
    }

    int deletePort(int port) override
    {
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_delete_simple_port(m_seq, port);
    }

    std::vector<Port> ports() override
    {
        std::vector<Port> list;
        // alsa-lib keeps the layout of these records private, so their sizes are asked of the
        // loaded library at run time.
        Record<snd_seq_client_info_t> clientRecord(alsa().snd_seq_client_info_sizeof());
        Record<snd_seq_port_info_t> portRecord(alsa().snd_seq_port_info_sizeof());
        snd_seq_client_info_t* client = clientRecord.get();
        snd_seq_port_info_t* port = portRecord.get();
        std::lock_guard lock(m_mutex);
        // The query looks for the next client above the number in the record, so -1 makes it start
        // with client 0. A negative answer, normally -ENOENT after the last one, ends the loop.
        alsa().snd_seq_client_info_set_client(client, -1);
        while (alsa().snd_seq_query_next_client(m_seq, client) >= 0) {
            const int id = alsa().snd_seq_client_info_get_client(client);
            alsa().snd_seq_port_info_set_client(port, id);
            // Reset for each client: the record still holds the last port number of the client
            // before, and the search would go on from there.
            alsa().snd_seq_port_info_set_port(port, -1);
            while (alsa().snd_seq_query_next_port(m_seq, port) >= 0)
                list.push_back(describe(client, port));
        }
        return list;
    }

    int portInfo(int client, int port, Port& info) override
    {
        Record<snd_seq_client_info_t> clientRecord(alsa().snd_seq_client_info_sizeof());
        Record<snd_seq_port_info_t> portRecord(alsa().snd_seq_port_info_sizeof());
        snd_seq_client_info_t* c = clientRecord.get();
        snd_seq_port_info_t* p = portRecord.get();
        std::lock_guard lock(m_mutex);
        if (const int err = alsa().snd_seq_get_any_client_info(m_seq, client, c); err < 0)
            return err;
        // On either failure `info` stays as the caller left it.
        if (const int err = alsa().snd_seq_get_any_port_info(m_seq, client, port, p); err < 0)
            return err;
        info = describe(c, p);
        return 0;
    }

    int connectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_connect_to(m_seq, ourPort, client, port);
    }

    int disconnectTo(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_disconnect_to(m_seq, ourPort, client, port);
    }

    int subscribedTo(int ourPort, int client, int port) override
    {
        Record<snd_seq_port_subscribe_t> record(alsa().snd_seq_port_subscribe_sizeof());
        snd_seq_port_subscribe_t* sub = record.get();
        std::lock_guard lock(m_mutex);
        // A subscription is looked up by both its ends: our port is the sender, the other client's
        // port the destination. Both numbers of an address are single bytes.
        const snd_seq_addr_t sender{static_cast<unsigned char>(alsa().snd_seq_client_id(m_seq)),
                                    static_cast<unsigned char>(ourPort)};
        const snd_seq_addr_t dest{static_cast<unsigned char>(client),
                                  static_cast<unsigned char>(port)};
        alsa().snd_seq_port_subscribe_set_sender(sub, &sender);
        alsa().snd_seq_port_subscribe_set_dest(sub, &dest);
        return alsa().snd_seq_get_port_subscription(m_seq, sub);
    }

    int connectFrom(int ourPort, int client, int port) override
    {
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_connect_from(m_seq, ourPort, client, port);
    }

    int output(snd_seq_event_t& event) override
    {
        // alsa-lib copies a variable-length event into one buffer of the
        // handle: one event at a time.
        std::lock_guard lock(m_mutex);
        return alsa().snd_seq_event_output_direct(m_seq, &event);
    }

    bool waitForInput() override
    {
        const int count = alsa().snd_seq_poll_descriptors_count(m_seq, POLLIN);
        // One entry more than ALSA needs: slot 0 is for the eventfd and ALSA's descriptors follow
        // from slot 1, so a count of 1 gives two entries.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        alsa().snd_seq_poll_descriptors(m_seq, fds.data() + 1, static_cast<unsigned>(count),
                                        POLLIN);
        fds[0] = {m_wakeFd, POLLIN, 0};
        for (;;) {
            const int n = ::poll(fds.data(), fds.size(), -1);
            // A signal only interrupted the wait, so it starts again.
            if (n < 0 && errno == EINTR)
                continue;
            // The wake entry is looked at first, so a wake wins over events that are pending at
            // the same moment. Nothing reads the eventfd, so it stays readable and later waits end
            // here too. A poll that fails for another reason also counts as the end.
            if (n < 0 || fds[0].revents)
                return false;
            return true;
        }
    }

    void wake() override
    {
        // An eventfd takes a write of exactly eight bytes and adds it to its counter. The result
        // can be ignored: a counter too full to take more is readable already.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }

    int input(snd_seq_event_t& event) override
    {
        // Read only on a handle of its own, by the one thread that reads
        // announcements (see AlsaBackend): no other thread touches it.
        snd_seq_event_t* next = nullptr;
        const int err = alsa().snd_seq_event_input(m_seq, &next);
        if (err < 0)
            return err;
        if (!next)
            return -EAGAIN;
        // Copies the event structure only: the data pointer of a variable-length event such as
        // SysEx still leads into alsa-lib's own buffer, so those bytes must be used before the
        // next read.
        event = *next;
        return 1;
    }

private:
    // Copies the names into strings, because the records they come from are refilled for the next
    // port and freed when the caller returns.
    static Port describe(snd_seq_client_info_t* client, snd_seq_port_info_t* port)
    {
        Port p;
        p.client = alsa().snd_seq_port_info_get_client(port);
        p.port = alsa().snd_seq_port_info_get_port(port);
        p.clientName = alsa().snd_seq_client_info_get_name(client);
        p.portName = alsa().snd_seq_port_info_get_name(port);
        p.capability = alsa().snd_seq_port_info_get_capability(port);
        p.type = alsa().snd_seq_port_info_get_type(port);
        p.userClient = alsa().snd_seq_client_info_get_type(client) == SND_SEQ_USER_CLIENT;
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
