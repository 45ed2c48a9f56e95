#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvan {

// Reads the whole of the regular file `path` (UTF-8) into `bytes`, as it is:
// no line ends or code pages are touched. Returns 0, or the system's error
// number of the step that failed (the numbers AtomicWriteResult uses; their
// words are systemErrorText's); `bytes` is then empty. A folder or another
// name that is no regular file is refused before anything is read, so that
// a FIFO never holds the caller.
int readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

} // namespace korvan
