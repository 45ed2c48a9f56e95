// A sequencer client of its own with one writable MIDI port, which takes
// COUNT events and then exits while the sender is still writing to it: the
// destination vanishes in the middle of a send. It reads as fast as it can,
// so the sender is never more than the input pool ahead of it when it goes.
//
// usage: alsavm_vanishing_port CLIENT COUNT READY [POOL [BUSY]]
//   Creates client CLIENT with port "in", then creates the file READY.
//   COUNT 0: reads nothing and exits a second after the first event came.
//   POOL sets the size of its input pool (0: the sequencer's default).
//   BUSY: after that many events it reads nothing for a second, as a
//   program that is busy for a moment, then reads on; BUSY 0: from the
//   first event on. alsa-lib fetches events from the kernel in batches, so
//   only BUSY 0 is sure to leave them queued in the kernel meanwhile.
//   Prints the number of events it took when it exits.

#include <alsa/asoundlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fputs("usage: alsavm_vanishing_port CLIENT COUNT READY [POOL [BUSY]]\n", stderr);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    snd_seq_t* seq = nullptr;
    if (int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK); err < 0) {
        std::fprintf(stderr, "alsavm_vanishing_port: cannot open the sequencer: %s\n",
                     snd_strerror(err));
        return 1;
    }
    snd_seq_set_client_name(seq, argv[1]);
    const int pool = argc >= 5 ? std::atoi(argv[4]) : 0;
    const int busyAfter = argc == 6 ? std::atoi(argv[5]) : -1;
    if (int err = pool > 0 ? snd_seq_set_client_pool_input(seq, pool) : 0; err < 0)
        std::fprintf(stderr, "alsavm_vanishing_port: input pool stays as it is: %s\n",
                     snd_strerror(err));
    const int port =
        snd_seq_create_simple_port(seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        std::fprintf(stderr, "alsavm_vanishing_port: cannot create the port: %s\n",
                     snd_strerror(port));
        return 1;
    }
    if (std::FILE* ready = std::fopen(argv[3], "w"))
        std::fclose(ready);

    // Five seconds without an event ends the wait: the sender is done.
    const int descriptors = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(std::size_t(std::max(descriptors, 1)));
    snd_seq_poll_descriptors(seq, fds.data(), unsigned(fds.size()), POLLIN);
    int taken = 0;
    int overruns = 0;
    bool rested = false;
    // COUNT 0: take nothing, and leave a second after the first event has
    // come, while the sender waits for room that will never be made.
    if (count == 0 && ::poll(fds.data(), fds.size(), 20000) > 0)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    while (taken < count) {
        if (taken == busyAfter && !rested) {
            // Busy from the first event on, so the sender is sure to meet it.
            if (taken == 0)
                ::poll(fds.data(), fds.size(), 20000);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rested = true;
        }
        // Fetching from the kernel is where an overflow is told, too.
        const int pending = snd_seq_event_input_pending(seq, 1);
        if (pending == -ENOSPC) {
            ++overruns;
            continue;
        }
        if (pending == 0 && ::poll(fds.data(), fds.size(), 5000) == 0) {
            std::fputs("alsavm_vanishing_port: no event for 5 s\n", stderr);
            break;
        }
        snd_seq_event_t* event = nullptr;
        const int err = snd_seq_event_input(seq, &event);
        if (err == -ENOSPC) // the queue overflowed and the kernel emptied it
            ++overruns;
        else if (err == -EAGAIN)
            continue;
        else if (err < 0)
            break;
        else if (event->type != SND_SEQ_EVENT_PORT_SUBSCRIBED &&
                 event->type != SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
            ++taken;
    }
    snd_seq_client_pool_t* info = nullptr;
    snd_seq_client_pool_alloca(&info);
    const int size = snd_seq_get_client_pool(seq, info) >= 0
                         ? int(snd_seq_client_pool_get_input_pool(info))
                         : -1;
    std::printf("took %d events (%d input overruns, input pool %d), leaving\n", taken, overruns,
                size);
    std::fflush(stdout);
    // Leave without closing: the port goes the way a crashed program's does.
    std::_Exit(0);
}
