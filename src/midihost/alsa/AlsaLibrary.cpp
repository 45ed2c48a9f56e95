/*
 * Fills a table of alsa-lib function pointers by looking each listed name up in the library that
 * loadSharedTable opens, and gives out the machine's one table or the reason that it failed to
 * load.
 */
#include "midihost/alsa/AlsaLibrary.h"

#include "midihost/loader/SharedLibrary.h"

namespace korvan {

bool AlsaLibrary::load(const char* file, AlsaLibrary& table, std::string& why)
{
    AlsaLibrary loaded;
    const bool filled = loadSharedTable(file, "ALSA", why, [&](void* library) -> const char* {
// Returns the first name that the library lacks; nullptr means all were found.
#define KORVAN_ALSA_LOAD(name)                                                                     \
    if (!sharedSymbol(library, #name, loaded.name))                                                \
        return #name;
        KORVAN_ALSA_CALLS(KORVAN_ALSA_LOAD)
#undef KORVAN_ALSA_LOAD
        return nullptr;
    });
    if (filled)
        table = loaded;
    return filled;
}

const AlsaLibrary* AlsaLibrary::machine()
{
    const auto& machine = MachineTable<AlsaLibrary>::get();
    return machine.loaded ? &machine.table : nullptr;
}

std::string AlsaLibrary::machineFailure()
{
    return MachineTable<AlsaLibrary>::get().failure;
}

} // namespace korvan
