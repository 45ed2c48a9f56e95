#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan {

// Handle of a shared block; 0 is no block. Handles are 32-bit so that one
// fits a word of the callback block.
using SharedBlockHandle = std::uint32_t;

// Takes a zero-filled block of `size` bytes and returns its address, with
// its handle in `handle`. Returns nullptr (and handle 0) when no block can be
// had; no block is held then. Size 0 gives a valid, empty block.
void* AllocSharedBlock(std::uint16_t size, SharedBlockHandle& handle);

// Releases the block; does nothing for handle 0 or a handle not in use.
void FreeSharedBlock(SharedBlockHandle handle);

// Number of blocks taken and not yet released, over the whole process.
std::size_t liveSharedBlocks();

// For tests: the next `count` allocations fail as if memory had run out.
void failNextSharedBlockAllocations(int count);

} // namespace korvan
