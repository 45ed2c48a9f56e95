#pragma once

// The output ports of one RtMidi API: the native MIDI system of the platforms
// that have no back end of their own here.

#include "midihost/PortBackend.h"

#include <RtMidi.h>

#include <memory>

namespace korvan {

struct RtMidiErrors;

class RtMidiBackend : public PortBackend {
public:
    explicit RtMidiBackend(RtMidi::Api api);
    ~RtMidiBackend() override;

    std::vector<PortInfo> ports() override;
    std::unique_ptr<PortConnection> open(const PortInfo& port, MidiResult& result) override;

private:
    RtMidi::Api m_api;
    std::unique_ptr<RtMidiErrors> m_errors;
    std::unique_ptr<RtMidiOut> m_lister;
};

} // namespace korvan
