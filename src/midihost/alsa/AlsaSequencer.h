#pragma once

// Linux only: the few ALSA sequencer calls the ALSA back end makes, behind a
// small interface so that tests put a fake sequencer in its place. Every call
// returns what alsa-lib returns: 0 or a count on success, a negative errno on
// failure. One object is one sequencer handle (one client): the calls that
// change or query it take a lock of the object's own, except waitForInput and
// input, which belong to the one thread that reads the handle's input, on a
// handle that no other thread uses (wake may come from any thread).

#include <alsa/asoundlib.h>

#include <memory>
#include <string>
#include <vector>

namespace korvan {

class AlsaSequencer {
public:
    // One port of some client, as the sequencer describes it.
    struct Port {
        int client = 0;
        int port = 0;
        std::string clientName;
        std::string portName;
        unsigned capability = 0; // SND_SEQ_PORT_CAP_*
        unsigned type = 0;       // SND_SEQ_PORT_TYPE_*
        // The port belongs to a program, not to a driver in the kernel.
        bool userClient = false;
    };

    virtual ~AlsaSequencer() = default;

    // Opens a duplex, non-blocking client called `name`.
    virtual int open(const char* name) = 0;
    virtual int clientId() = 0;
    // Creates a port of our client; its number or a negative errno.
    virtual int createPort(const char* name, unsigned capability, unsigned type) = 0;
    virtual int deletePort(int port) = 0;
    // Every port of every client, clients and ports in ascending order.
    virtual std::vector<Port> ports() = 0;
    // Fills `info` for client:port; -ENOENT when there is no such port.
    virtual int portInfo(int client, int port, Port& info) = 0;
    // Subscribes client:port to our port `ourPort`, removes that, tells
    // whether it is there (0, or -ENOENT when not).
    virtual int connectTo(int ourPort, int client, int port) = 0;
    virtual int disconnectTo(int ourPort, int client, int port) = 0;
    virtual int subscribedTo(int ourPort, int client, int port) = 0;
    // Subscribes our port `ourPort` to client:port.
    virtual int connectFrom(int ourPort, int client, int port) = 0;
    // Delivers one event now, bypassing the output buffer: the sequencer's
    // answer for this event alone (bytes written, or a negative errno such as
    // -EAGAIN or -ENOMEM while the destination has no room).
    virtual int output(snd_seq_event_t& event) = 0;
    // Blocks until an event may be read (true) or `wake` was called (false;
    // every later wait returns false at once, too).
    virtual bool waitForInput() = 0;
    virtual void wake() = 0;
    // Reads one event: 1 with `event` filled, -EAGAIN when none is pending,
    // -ENOSPC when the input queue overflowed and events were lost.
    virtual int input(snd_seq_event_t& event) = 0;
};

// The sequencer of this machine, through alsa-lib (not yet opened).
std::unique_ptr<AlsaSequencer> makeAlsaSequencer();

} // namespace korvan
