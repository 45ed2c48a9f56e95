#pragma once

// What the POSIX and the Windows writer share; not for use outside the
// line file module.

#include "linefile/AtomicFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::atomicfile {

using Stage = AtomicWriteResult::Stage;

// A failure at `stage`; an error of 0 (a step that failed without saying
// why) is reported as an input/output error.
AtomicWriteResult failed(Stage stage, int error);

// The start of the temporary name for a file named `base`: short whatever
// the name of the file, so that a name of up to the longest the system
// takes still leaves room for it, and cut on a whole UTF-8 character.
std::string temporaryPrefix(const std::string& base);

// A 64-bit FNV-1a hash of `bytes`, for telling the new contents of an
// unfinished write in place from a mix.
std::uint64_t contentHash(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// A write in place that did not finish and left its file holding neither
// the old nor the new contents whole.
struct UnfinishedWrite {
    // Where the contents from before it are kept; empty when there is no
    // such write.
    std::string keptCopy;
    // When the file was last written, in seconds since 1970: when the
    // write was cut off.
    std::int64_t interruptedAt = 0;
};

// What the kept copies say of the open file: a write in place of it that
// did not finish, or none. The file's position stays (POSIX) or is put
// back at its start (Windows). Kept copies found stale are removed (POSIX).
#ifdef _WIN32
UnfinishedWrite keptCopyOfUnfinishedWrite(void* handle);
#else
UnfinishedWrite keptCopyOfUnfinishedWrite(int fd);
#endif

} // namespace korvan::atomicfile
