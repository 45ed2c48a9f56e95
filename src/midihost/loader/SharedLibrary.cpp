#include "midihost/loader/SharedLibrary.h"

#include <dlfcn.h>

namespace korvan {

void* openSharedLibrary(const char* file)
{
    // Its own symbols only: nothing of it may take the place of ours.
    return ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* sharedSymbolAddress(void* library, const char* name)
{
    return ::dlsym(library, name);
}

} // namespace korvan
