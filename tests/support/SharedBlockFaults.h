#pragma once

namespace korvan::test {

// The next `count` shared-block allocations fail as if memory had run out;
// 0 ends the failures. The blocks come from the heap again afterwards.
void failNextSharedBlockAllocations(int count);

} // namespace korvan::test
