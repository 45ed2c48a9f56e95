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

#ifndef _WIN32
// Where the old contents of the file open as `fd` are kept because a write
// in place of it did not finish and the file now holds neither the old nor
// the new contents whole; empty when there is no such copy, or the file
// holds either whole. Reads the file with pread, so the offset stays.
std::string keptCopyOfUnfinishedWrite(int fd);
#endif

} // namespace korvan::atomicfile
