#pragma once

// Linux only: the alsa-lib calls that the ALSA back end makes, as a table of
// function pointers filled from libasound.so.2, which is loaded with dlopen
// the first time the machine's sequencer is asked for: a program that never
// asks for MIDI ports never loads it, and a machine without it runs the
// programs all the same, with no ALSA ports.

#include <alsa/asoundlib.h>

#include <string>

namespace korvan {

// Every call of alsa-lib that we make, once each.
#define KORVAN_ALSA_CALLS(X)                                                                       \
    X(snd_lib_error_set_handler)                                                                   \
    X(snd_midi_event_encode)                                                                       \
    X(snd_midi_event_free)                                                                         \
    X(snd_midi_event_new)                                                                          \
    X(snd_midi_event_reset_encode)                                                                 \
    X(snd_seq_client_id)                                                                           \
    X(snd_seq_client_info_get_client)                                                              \
    X(snd_seq_client_info_get_name)                                                                \
    X(snd_seq_client_info_get_type)                                                                \
    X(snd_seq_client_info_set_client)                                                              \
    X(snd_seq_client_info_sizeof)                                                                  \
    X(snd_seq_close)                                                                               \
    X(snd_seq_connect_from)                                                                        \
    X(snd_seq_connect_to)                                                                          \
    X(snd_seq_create_simple_port)                                                                  \
    X(snd_seq_delete_simple_port)                                                                  \
    X(snd_seq_disconnect_to)                                                                       \
    X(snd_seq_event_input)                                                                         \
    X(snd_seq_event_output_direct)                                                                 \
    X(snd_seq_get_any_client_info)                                                                 \
    X(snd_seq_get_any_port_info)                                                                   \
    X(snd_seq_get_port_subscription)                                                               \
    X(snd_seq_open)                                                                                \
    X(snd_seq_poll_descriptors)                                                                    \
    X(snd_seq_poll_descriptors_count)                                                              \
    X(snd_seq_port_info_get_capability)                                                            \
    X(snd_seq_port_info_get_client)                                                                \
    X(snd_seq_port_info_get_name)                                                                  \
    X(snd_seq_port_info_get_port)                                                                  \
    X(snd_seq_port_info_get_type)                                                                  \
    X(snd_seq_port_info_set_client)                                                                \
    X(snd_seq_port_info_set_port)                                                                  \
    X(snd_seq_port_info_sizeof)                                                                    \
    X(snd_seq_port_subscribe_set_dest)                                                             \
    X(snd_seq_port_subscribe_set_sender)                                                           \
    X(snd_seq_port_subscribe_sizeof)                                                               \
    X(snd_seq_query_next_client)                                                                   \
    X(snd_seq_query_next_port)                                                                     \
    X(snd_seq_set_client_name)                                                                     \
    X(snd_strerror)

struct AlsaLibrary {
#define KORVAN_ALSA_MEMBER(name) decltype(&::name) name = nullptr;
    KORVAN_ALSA_CALLS(KORVAN_ALSA_MEMBER)
#undef KORVAN_ALSA_MEMBER

    static constexpr const char* MachineName = "libasound.so.2";

    // Loads `file` and fills `table` from it; on failure false, with `why`
    // saying in the user's words why there are no ALSA ports.
    static bool load(const char* file, AlsaLibrary& table, std::string& why);

    // The machine's table, loaded on the first call of either; null when
    // libasound cannot be loaded, and then machineFailure() says why.
    static const AlsaLibrary* machine();
    static std::string machineFailure();
};

// The machine's table, for code that runs only once it has loaded (the
// back end is made only then).
inline const AlsaLibrary& alsa()
{
    return *AlsaLibrary::machine();
}

} // namespace korvan
