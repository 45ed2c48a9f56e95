/*
 * Hands out zero-filled heap blocks under numeric handles and frees them by handle. One registry
 * for the whole process, guarded by its mutex, maps live handles to addresses and holds the
 * allocator in use.
 */
#include "midi/SharedBlock.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace korvan {

namespace {

void* zeroFilled(std::size_t size)
{
    return std::calloc(size, 1);
}

struct Registry {
    std::mutex mutex;
    std::unordered_map<SharedBlockHandle, void*> blocks;
    SharedBlockHandle next = 1;
    SharedBlockAllocator allocate = &zeroFilled;
};

Registry& registry()
{
    // Built at the first call, which C++ makes thread-safe.
    static Registry r;
    return r;
}

} // namespace

void* AllocSharedBlock(std::uint16_t size, SharedBlockHandle& handle)
{
    handle = 0;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Size 0 asks for one byte, because calloc may return nullptr for none and that would look
    // like a failure.
    void* block = r.allocate(size == 0 ? 1 : size);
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
        // Erased under the lock, so a second release of the same handle finds nothing to free.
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

SharedBlockAllocator setSharedBlockAllocator(SharedBlockAllocator allocator)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const SharedBlockAllocator before = r.allocate;
    // A null allocator brings back the default.
    r.allocate = allocator ? allocator : &zeroFilled;
    return before;
}

} // namespace korvan
