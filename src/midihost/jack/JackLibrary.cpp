#include "midihost/jack/JackLibrary.h"

#include "midihost/loader/SharedLibrary.h"

namespace korvan {

bool JackLibrary::load(const char* file, JackLibrary& table, std::string& why)
{
    void* const library = openSharedLibrary(file);
    if (!library) {
        why = std::string("JACK ports are not listed: the JACK library (") + file +
              ") is not installed.";
        return false;
    }
    JackLibrary loaded;
    const char* missing = nullptr;
#define KORVAN_JACK_LOAD(name)                                                                     \
    if (!missing && !sharedSymbol(library, #name, loaded.name))                                    \
        missing = #name;
    KORVAN_JACK_CALLS(KORVAN_JACK_LOAD)
#undef KORVAN_JACK_LOAD
    if (missing) {
        why = std::string("JACK ports are not listed: the JACK library (") + file + ") has no " +
              missing + ".";
        return false;
    }
    table = loaded;
    return true;
}

namespace {

struct Machine {
    JackLibrary table;
    std::string failure;
    bool loaded = false;
};

const Machine& machineLibrary()
{
    static const Machine machine = [] {
        Machine m;
        m.loaded = JackLibrary::load(JackLibrary::MachineName, m.table, m.failure);
        return m;
    }();
    return machine;
}

} // namespace

const JackLibrary* JackLibrary::machine()
{
    const Machine& m = machineLibrary();
    return m.loaded ? &m.table : nullptr;
}

std::string JackLibrary::machineFailure()
{
    return machineLibrary().failure;
}

} // namespace korvan
