#pragma once

#include <string>
#include <string_view>

namespace korvan {

struct AtomicWriteResult {
    enum class Stage { Done, Open, Write };
    Stage stage = Stage::Done;
    int error = 0; // errno of the failed step
    // A failed in-place write whose old contents could not be put back: the
    // file now holds neither the old nor the new contents whole.
    bool damaged = false;
    bool ok() const { return stage == Stage::Done; }
};

// The system's words for an errno value; on Windows the same words as on
// POSIX systems, so that both editions say the same.
std::string errorText(int error);

// The reason of a failure in words, with a warning when the file was left
// damaged.
std::string describeWriteFailure(const AtomicWriteResult& result);

// What to do when the name is a device, a FIFO or a socket rather than a
// regular file.
enum class SpecialFiles {
    WriteDirectly, // open and write it as a shell redirect would
    Refuse,        // fail at the open with ENOTSUP, writing nothing
};

// Writes `bytes` to `path` without ever destroying what the writer does not
// own.
//
// The ordinary case, a regular file of ours (or a new one), is written beside
// it under a short temporary name and renamed into place, so readers see the
// old file or the whole new one and a failed write leaves the old one whole.
// The file keeps its permissions and group. Symbolic links are followed, also
// a dangling one, whose target is then created; the links stay links.
//
// A regular file that the replacement would change in other ways is
// overwritten in place instead: one with further hard links (they would keep
// the old contents), one owned by another user (the owner would change), one
// whose group a new file cannot take, and one in a folder where no temporary
// file can be made. Writers in place take turns on the file, the space is
// reserved first and, should the write fail all the same, the old contents
// are put back; `damaged` tells when even that failed.
//
// The name is looked at once, and what was looked at is what is written: a
// link or another file put in its place meanwhile is not followed, the name
// is looked at again. The process umask is never changed: a new file gets
// its mode from the kernel as any other program's does.
//
// A file that exists but may not be written fails at the open with EACCES; a
// folder fails with EISDIR.
AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      SpecialFiles special = SpecialFiles::WriteDirectly);

// Whether two names reach the same file, through links or other spellings.
// False when either cannot be reached.
bool isSameFile(const std::string& a, const std::string& b);

} // namespace korvan
