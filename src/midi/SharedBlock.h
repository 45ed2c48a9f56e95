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

// Where blocks come from: a function that returns `size` zero-filled bytes
// from the heap (freed with std::free), or nullptr when none can be had.
// The default is std::calloc; a test puts one in that runs out on purpose.
// Returns the one it replaces.
using SharedBlockAllocator = void* (*)(std::size_t size);
SharedBlockAllocator setSharedBlockAllocator(SharedBlockAllocator allocator);

} // namespace korvan
