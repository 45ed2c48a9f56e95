#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Error numbers here are the system's own: errno values on POSIX systems,
// the numbers that GetLastError gives on Windows (2 for a missing file, 5
// for access denied, as the system's own programs report them).
struct AtomicWriteResult {
    enum class Stage { Done, Open, Write };
    // Why it failed, where the error number alone does not say it.
    enum class Reason {
        SystemError,     // the error number says it
        LockedByAnother, // another program kept the file locked for longer than we wait
        NotAFile,        // a socket, or another name that no file stands behind
        CannotKeepCopy,  // no copy of the old contents could be kept; nothing was written
    };
    Stage stage = Stage::Done;
    int error = 0; // the system's error number of the failed step
    // A failed in-place write whose old contents could not be put back: the
    // file now holds neither the old nor the new contents whole.
    bool damaged = false;
    Reason reason = Reason::SystemError;
    // Where the old contents are kept when the file was left damaged, or
    // the folder in which no copy could be kept.
    std::string keptCopy = {};
    bool ok() const { return stage == Stage::Done; }
};

// The words for an errno value of the C library, the same on every system.
std::string errorText(int error);

// The words for one of the system's error numbers of this module (see
// AtomicWriteResult): on POSIX systems errorText; on Windows the same words
// for the same situations, so that both editions say the same.
std::string systemErrorText(int error);

// The reason of a failure in words, with a warning when the file was left
// damaged that says where its old contents are kept.
std::string describeWriteFailure(const AtomicWriteResult& result);

// What to do when the name is a device, a FIFO or a socket rather than a
// regular file.
enum class SpecialFiles {
    WriteDirectly, // open and write it as a shell redirect would
    Refuse,        // fail at the open with "not supported", writing nothing
};

// How long a write in place waits for another program's lock on the file
// before it gives up, in milliseconds.
constexpr int LockWaitMs = 3000;

// Writes `bytes` to `path` without ever destroying what the writer does not
// own.
//
// The ordinary case, a regular file of ours (or a new one), is written beside
// it as a temporary file and renamed into place, so readers see the old file
// or the whole new one and a failed write leaves the old one whole. Where the
// file system allows it the temporary file has no name until it is complete,
// so a write that is killed leaves nothing behind; elsewhere it leaves at
// most one temporary file, named after the file with a dot in front. The file
// keeps its permissions and group, its access control list and its user
// attributes (where they cannot be kept, it is written in place). Symbolic
// links are followed, also a dangling one, whose target is then created; the
// links stay links.
//
// A regular file that the replacement would change in other ways is
// overwritten in place instead: one with further hard links (they would keep
// the old contents), one owned by another user (the owner would change), one
// whose group, access control list or attributes a new file cannot take, and
// one in a folder where no temporary file can be made. Writers in place take
// turns on the file (waiting at most LockWaitMs for another program's lock),
// the space is reserved first, and the old contents are first copied into a
// folder of the user's own (keptCopiesFolder(), else a private one under
// XDG_RUNTIME_DIR or the temporary folder), so that they stay there until
// the new ones are whole: should the write fail they are put back, should
// the writer be killed the copy stays and the reader reports the file as
// damaged for as long as it is the very file, unchanged since, holding a
// mix. `damaged` tells when even putting back failed, and `keptCopy` then
// where the old contents are (from before the first of several unfinished
// writes). A file system that cannot give a replacement the old file's
// mode gets the file written in place too. Every save cleans away the
// kept copies that are stale.
//
// The name is looked at once, and what was looked at is what is written: a
// link or another file put in its place meanwhile is not followed, the name
// is looked at again. The process umask is never changed: a new file gets
// its mode from the kernel as any other program's does.
//
// A file that exists but may not be written fails at the open with access
// denied; a folder fails as one.
AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      SpecialFiles special = SpecialFiles::WriteDirectly);

// Whether two names reach the same file, through links or other spellings.
// False when either cannot be reached.
bool isSameFile(const std::string& a, const std::string& b);

// Whether `path` reaches the file that standard input reads.
bool isStandardInputFile(const std::string& path);

// Whether standard output writes a regular file that `path` reaches (a
// shell's `> FILE` or `>> FILE`).
bool isStandardOutputFile(const std::string& path);

// Whether standard input and standard output are one regular file.
bool standardInputIsStandardOutput();

// The folder where the old contents of a file written in place are kept
// until its new contents are whole: korvan/kept-copies in the user's cache
// folder (XDG_CACHE_HOME, else ~/.cache in the effective user's own home;
// on Windows LOCALAPPDATA). Where it cannot be used (it, or a folder on the
// way, is a link, another user's or writable by others; it cannot be
// made), POSIX systems keep copies in korvan/kept-copies under
// XDG_RUNTIME_DIR, else in korvan-kept-copies-UID in the temporary folder.
// Empty where no such folder can be named.
std::string keptCopiesFolder();

} // namespace korvan
