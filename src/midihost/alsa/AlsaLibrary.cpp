#include "midihost/alsa/AlsaLibrary.h"

#include "midihost/loader/SharedLibrary.h"

namespace korvan {

bool AlsaLibrary::load(const char* file, AlsaLibrary& table, std::string& why)
{
    void* const library = openSharedLibrary(file);
    if (!library) {
        why = std::string("ALSA ports are not listed: the ALSA library (") + file +
              ") is not installed.";
        return false;
    }
    AlsaLibrary loaded;
    const char* missing = nullptr;
#define KORVAN_ALSA_LOAD(name)                                                                     \
    if (!missing && !sharedSymbol(library, #name, loaded.name))                                    \
        missing = #name;
    KORVAN_ALSA_CALLS(KORVAN_ALSA_LOAD)
#undef KORVAN_ALSA_LOAD
    if (missing) {
        why = std::string("ALSA ports are not listed: the ALSA library (") + file + ") has no " +
              missing + ".";
        return false;
    }
    table = loaded;
    return true;
}

namespace {

struct Machine {
    AlsaLibrary table;
    std::string failure;
    bool loaded = false;
};

const Machine& machineLibrary()
{
    static const Machine machine = [] {
        Machine m;
        m.loaded = AlsaLibrary::load(AlsaLibrary::MachineName, m.table, m.failure);
        return m;
    }();
    return machine;
}

} // namespace

const AlsaLibrary* AlsaLibrary::machine()
{
    const Machine& m = machineLibrary();
    return m.loaded ? &m.table : nullptr;
}

std::string AlsaLibrary::machineFailure()
{
    return machineLibrary().failure;
}

} // namespace korvan
