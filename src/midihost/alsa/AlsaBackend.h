#pragma once

// Linux only: the destination ports of the ALSA sequencer, through alsa-lib
// directly. One sequencer client serves the whole process: it lists the
// ports and sends; each open connection is one port of that client,
// subscribed to its destination. A second client, on a sequencer handle of
// its own, receives the System:Announce events that tell when ports come and
// go: an alsa-lib handle is not for two threads at once, and so the thread
// that reads announcements never touches the handle that the senders use.
// Every message is framed by alsa-lib's MIDI event encoder and delivered as
// one direct event, so the sequencer's answer for that very message comes
// back: a refusal or a vanished destination fails the send. A driver's port
// without room is waited for, never skipped; a program's port without room
// fails the send, since the sequencer then drops what that program had not
// read yet.

#include "midihost/PortBackend.h"

#include <chrono>
#include <memory>

namespace korvan {

class AlsaSequencer;

// Keeps what we hand to a hardware port within what its cable carries: the
// sequencer passes events on to the port's byte buffer at once, and when
// that buffer is full the kernel drops a SysEx without telling anyone. A
// DIN cable carries 3125 bytes a second (31250 baud, ten bits a byte); we
// let at most `Backlog` bytes wait in the buffer, far below its 4096.
class AlsaWirePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double BytesPerSecond = 3125;
    static constexpr std::size_t Backlog = 2048;

    // How long to wait at `now` before `bytes` more may go out; a message
    // larger than the backlog waits until the cable is idle.
    Clock::duration delay(std::size_t bytes, Clock::time_point now) const;
    void sent(std::size_t bytes, Clock::time_point now);

private:
    double backlogAt(Clock::time_point now) const;

    double m_backlog = 0;
    Clock::time_point m_at{};
};

class AlsaBackend : public PortBackend {
public:
    // Opens `sequencer` as our client; when that fails the back end lists no
    // ports and says why in unavailableReason(). `announcements`, a handle
    // of its own, receives the port announcements; without it (or when it
    // cannot be opened) the list is read afresh at every count all the same.
    // A send gives up with NotReady when the destination has had no room for
    // `roomTimeout`.
    AlsaBackend(std::unique_ptr<AlsaSequencer> sequencer,
                std::unique_ptr<AlsaSequencer> announcements,
                std::chrono::milliseconds roomTimeout = std::chrono::seconds(5));
    // The machine's sequencer.
    AlsaBackend();
    ~AlsaBackend() override;

    std::vector<PortInfo> ports() override;
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override;
    void watch(std::function<void()> changed) override;
    std::string unavailableReason() override;

    // The largest message a connection takes in one event.
    static constexpr std::size_t MaxMessageSize = 4096;

    class Client; // shared by the back end and its connections

private:
    std::shared_ptr<Client> m_client;
};

} // namespace korvan
