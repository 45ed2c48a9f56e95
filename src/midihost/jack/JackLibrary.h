#pragma once

// Linux only: the libjack calls that the JACK back end makes, as a table of
// function pointers. The machine's table is filled from libjack.so.0, loaded
// with dlopen the first time a JACK back end is made, so that a program that
// never asks for MIDI ports never loads libjack (nor what it pulls in), and a
// machine without it runs the programs all the same, with no JACK ports.
// Tests fill a table with a scripted server of their own.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <string>

namespace korvan {

// Every call of libjack that we make, once each.
#define KORVAN_JACK_CALLS(X)                                                                       \
    X(jack_client_open)                                                                            \
    X(jack_client_close)                                                                           \
    X(jack_activate)                                                                               \
    X(jack_on_shutdown)                                                                            \
    X(jack_set_process_callback)                                                                   \
    X(jack_set_port_registration_callback)                                                         \
    X(jack_set_error_function)                                                                     \
    X(jack_set_info_function)                                                                      \
    X(jack_get_ports)                                                                              \
    X(jack_free)                                                                                   \
    X(jack_port_by_name)                                                                           \
    X(jack_port_register)                                                                          \
    X(jack_port_unregister)                                                                        \
    X(jack_port_name)                                                                              \
    X(jack_connect)                                                                                \
    X(jack_port_disconnect)                                                                        \
    X(jack_port_connected_to)                                                                      \
    X(jack_port_get_buffer)                                                                        \
    X(jack_midi_clear_buffer)                                                                      \
    X(jack_midi_max_event_size)                                                                    \
    X(jack_midi_event_reserve)

struct JackLibrary {
#define KORVAN_JACK_MEMBER(name) decltype(&::name) name = nullptr;
    KORVAN_JACK_CALLS(KORVAN_JACK_MEMBER)
#undef KORVAN_JACK_MEMBER

    // The library that the machine's JACK back end loads.
    static constexpr const char* MachineName = "libjack.so.0";

    // Loads the shared library `file` (found as dlopen finds it: also
    // through LD_LIBRARY_PATH, which is how pw-jack gives PipeWire's) and
    // fills `table` from it. On failure returns false with `why` saying, in
    // the user's words, why there are no JACK ports. The library stays
    // loaded for the life of the process: its threads may outlive a client.
    static bool load(const char* file, JackLibrary& table, std::string& why);

    // The machine's table, loaded on the first call of either; null when
    // libjack cannot be loaded, and then machineFailure() says why as above.
    static const JackLibrary* machine();
    static std::string machineFailure();
};

} // namespace korvan
