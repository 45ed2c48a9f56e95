#pragma once

// Linux only: loading the machine's MIDI libraries when a back end is first
// made, rather than when the program starts (see JackLibrary, AlsaLibrary).

#include <string>

namespace korvan {

// dlopen of `file`, never closed; null when it cannot be loaded.
void* openSharedLibrary(const char* file);

// The address of `name` in `library`; null when it has none.
void* sharedSymbolAddress(void* library, const char* name);

// Sets `function` to the library's `name`; false when it has none.
template <typename Function> bool sharedSymbol(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(sharedSymbolAddress(library, name));
    return function != nullptr;
}

// Loads `file` for the MIDI API `api` ("JACK", "ALSA") and lets `fill` take
// its symbols; `fill` gives the name of the first one missing, or null. On
// failure false, with `why` saying in the user's words why there are no
// ports of that API.
template <typename Fill>
bool loadSharedTable(const char* file, const char* api, std::string& why, Fill fill)
{
    const std::string intro =
        std::string(api) + " ports are not listed: the " + api + " library (" + file + ")";
    void* const library = openSharedLibrary(file);
    if (!library) {
        why = intro + " is not installed.";
        return false;
    }
    if (const char* missing = fill(library)) {
        why = intro + " has no " + missing + ".";
        return false;
    }
    return true;
}

// The machine's `Table`, loaded from Table::MachineName on the first call.
template <typename Table> struct MachineTable {
    Table table;
    std::string failure;
    bool loaded = false;

    static const MachineTable& get()
    {
        static const MachineTable machine = [] {
            MachineTable m;
            m.loaded = Table::load(Table::MachineName, m.table, m.failure);
            return m;
        }();
        return machine;
    }
};

} // namespace korvan
