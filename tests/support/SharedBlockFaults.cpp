#include "SharedBlockFaults.h"

#include "midi/SharedBlock.h"

#include <atomic>
#include <cstdlib>

namespace korvan::test {

namespace {

std::atomic<int> failuresLeft = 0;

// Called under the shared blocks' own lock, one allocation at a time.
void* failingThenHeap(std::size_t size)
{
    if (failuresLeft > 0) {
        --failuresLeft;
        return nullptr;
    }
    return std::calloc(size, 1);
}

} // namespace

void failNextSharedBlockAllocations(int count)
{
    failuresLeft = count;
    setSharedBlockAllocator(count > 0 ? &failingThenHeap : nullptr);
}

} // namespace korvan::test
