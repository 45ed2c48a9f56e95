#pragma once

// Linux only: loading the machine's MIDI libraries when a back end is first
// made, rather than when the program starts (see JackLibrary, AlsaLibrary).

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

} // namespace korvan
