#include "midi/SharedBlock.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace korvan {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<SharedBlockHandle, void*> blocks;
    SharedBlockHandle next = 1;
    int failures = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void* AllocSharedBlock(std::uint16_t size, SharedBlockHandle& handle)
{
    handle = 0;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.failures > 0) {
        --r.failures;
        return nullptr;
    }
    void* block = std::calloc(size == 0 ? 1 : size, 1);
    if (!block)
        return nullptr;
    // Skip 0 and any handle still in use after the counter wraps.
    while (r.next == 0 || r.blocks.count(r.next))
        ++r.next;
    handle = r.next++;
    r.blocks.emplace(handle, block);
    return block;
}

void FreeSharedBlock(SharedBlockHandle handle)
{
    if (handle == 0)
        return;
    Registry& r = registry();
    void* block = nullptr;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.blocks.find(handle);
        if (it == r.blocks.end())
            return;
        block = it->second;
        r.blocks.erase(it);
    }
    std::free(block);
}

std::size_t liveSharedBlocks()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.blocks.size();
}

void failNextSharedBlockAllocations(int count)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.failures = count;
}

} // namespace korvan
