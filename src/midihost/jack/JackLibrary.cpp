/*
 * Fills a table of libjack function pointers by symbol name, either from a file the caller names
 * or, once per process, from the machine's own, whose outcome both accessors read.
 */
#include "midihost/jack/JackLibrary.h"

#include "midihost/loader/SharedLibrary.h"

namespace korvan {

bool JackLibrary::load(const char* file, JackLibrary& table, std::string& why)
{
    // Filled aside and copied only on success, so a library lacking one call leaves the caller's
    // table untouched.
    JackLibrary loaded;
    const bool filled = loadSharedTable(file, "JACK", why, [&](void* library) -> const char* {
#define KORVAN_JACK_LOAD(name)                                                                     \
    if (!sharedSymbol(library, #name, loaded.name))                                                \
        return #name;
        KORVAN_JACK_CALLS(KORVAN_JACK_LOAD)
#undef KORVAN_JACK_LOAD
        return nullptr;
    });
    if (filled)
        table = loaded;
    return filled;
}

const JackLibrary* JackLibrary::machine()
{
    const auto& machine = MachineTable<JackLibrary>::get();
    return machine.loaded ? &machine.table : nullptr;
}

std::string JackLibrary::machineFailure()
{
    return MachineTable<JackLibrary>::get().failure;
}

} // namespace korvan
