#include "linefile/AtomicFileShared.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Reflinks, copies in the kernel, inode generations and birth times.
#define KORVAN_LINUX_FILES 1
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#ifndef __EMSCRIPTEN__
#include <pwd.h>
#endif
#include <ctime>

namespace korvan {

using atomicfile::failed;
using atomicfile::Stage;
using atomicfile::temporaryPrefix;

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string systemErrorText(int error)
{
    return errorText(error);
}

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1); // npos + 1 == 0
}

std::string absoluteOf(const std::string& path)
{
    if (path.starts_with('/'))
        return path;
    std::string here(PATH_MAX, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr)
        return path;
    here.resize(std::strlen(here.c_str()));
    return here + "/" + path;
}

} // namespace

namespace {

constexpr int MaxLinkDepth = 40;
// How often the name may change between our look at it and our open of it
// before the write gives up.
constexpr int MaxAttempts = 5;

// The file that writing a name really writes, and what is there now.
struct Target {
    std::string path;
    int error = 0; // the system's error when the name cannot be followed
    bool exists = false;
    struct stat st {};
};

// Follows symbolic links one by one rather than with realpath(), so that a
// dangling link still names the file it would create; the links stay links.
Target resolveTarget(const std::string& path)
{
    Target t{path};
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        if (::lstat(t.path.c_str(), &t.st) != 0) {
            t.error = errno == ENOENT ? 0 : errno;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) {
            t.exists = true;
            return t;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size());
        if (n < 0 && errno == EINVAL)
            continue; // no longer a link: look at what stands there now
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            t.error = n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        link.resize(static_cast<std::size_t>(n));
        t.path = link.front() == '/' ? link : directoryOf(t.path) + "/" + link;
    }
    t.error = ELOOP;
    return t;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return *this;
    }
    int get() const { return m_fd; }
    // Gives up the descriptor without closing it.
    void release() { m_fd = -1; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes now: 0, or the error of the close, which may be the first news
    // of a failed write.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `bytes` at `offset`; `written` tells how many made it, also
// when it fails.
bool writeAllAt(int fd, std::string_view bytes, off_t offset, std::size_t& written)
{
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                   offset + static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Takes the file's advisory lock, waiting at most LockWaitMs for another
// program that holds it: 0, EWOULDBLOCK when the wait ran out, or the error.
int lockWhole(int fd)
{
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(LockWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno;
        if (Clock::now() >= giveUp)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Gives back room reserved past the old end of a file whose write failed.
void releaseReservation(int fd, std::size_t oldSize, std::size_t newSize)
{
#ifdef __EMSCRIPTEN__
    // The web build's files reserve nothing.
    (void)fd;
    (void)oldSize;
    (void)newSize;
#else
    if (newSize > oldSize)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize),
                    static_cast<off_t>(newSize - oldSize));
#endif
}

std::string randomLetters()
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid())};
    std::string letters;
    for (int k = 0; k < 6; ++k)
        letters += Letters[random() % (sizeof Letters - 1)];
    return letters;
}

// A name of our own beside the target in `dirFd`, made new; -1 with errno
// when none can be made.
int makeTemporary(int dirFd, const std::string& prefix, mode_t mode, std::string& name,
                  int access = O_WRONLY)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + randomLetters();
        const int fd =
            ::openat(dirFd, name.c_str(),
                     access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file without a name in `dirFd`, which linkUnnamed names once it is
// whole: a writer killed before that leaves nothing. -1 with errno where
// the file system has no such files.
int makeUnnamed(int dirFd, mode_t mode, int access = O_WRONLY)
{
    // Naming it later goes through /proc (the descriptor alone would need a
    // capability): without /proc, no unnamed file.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(dirFd, ".", O_TMPFILE | access | O_NOCTTY | O_CLOEXEC, mode);
}

bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file `fd` a new name `prefix` + six letters in `dirFd`.
bool linkUnnamed(int fd, int dirFd, const std::string& prefix, std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + randomLetters();
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// ---------------------------------------------------------------------------
// The kept copies of files written in place.
//
// Before the first byte of a file written in place changes, its old contents
// are copied whole into a folder of the user's own, and beside the copy a
// record says which file it is of and what the write was to do: the file's
// device, inode, generation and birth time; its old size and times; the
// new contents' size, hash and the hash of each of their blocks; the
// copy's own inode; and, once the new bytes are all written, the file's
// size and times then. A file is reported as damaged only when the record
// proves it is that file, unchanged since that write, and holding a mix of
// the old blocks (compared with the copy byte for byte) and the new ones
// that is neither whole; a copy that does not match its file is stale and
// removed. The old contents get no hash of their own: the copy is compared
// instead, so that keeping it costs no more than copying it.

constexpr std::size_t BlockSize = 4096;
// Copies that nothing proved to be needed go after four weeks.
constexpr std::int64_t KeptForSeconds = 28 * 24 * 3600;
// What an unfinished copy leaves (a copy without its record, a record
// without its copy, a .copy. file) is removed once it is this old and no
// writer holds it: its writer may be between two steps.
constexpr std::int64_t LeftoverSeconds = 60;
constexpr std::string_view RecordSuffix = ".rec";
constexpr std::string_view UnfinishedPrefix = ".copy.";
constexpr std::string_view RecordMagic = "korvan kept copy 1\n";

struct Stamp {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp mtimeOf(const struct stat& st)
{
    return {std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

Stamp ctimeOf(const struct stat& st)
{
    return {std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)};
}

// A hash of one block, eight bytes at a step: quick enough that hashing
// costs far less than copying.
std::uint64_t blockHash(const char* p, std::size_t n)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (std::uint64_t(n) * 0xC2B2AE3D27D4EB4FULL);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

// The hash of whole contents: of the hashes of their blocks.
std::uint64_t hashOfBlocks(const std::vector<std::uint64_t>& blocks)
{
    static constexpr char None = 0;
    return blocks.empty()
               ? blockHash(&None, 0)
               : blockHash(reinterpret_cast<const char*>(blocks.data()), blocks.size() * 8);
}

std::vector<std::uint64_t> blockHashesOf(std::string_view bytes)
{
    std::vector<std::uint64_t> hashes;
    hashes.reserve(bytes.size() / BlockSize + 1);
    for (std::size_t at = 0; at < bytes.size(); at += BlockSize)
        hashes.push_back(blockHash(bytes.data() + at, std::min(BlockSize, bytes.size() - at)));
    return hashes;
}

// What tells one file from another that later gets the same inode number.
struct Identity {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    bool hasGeneration = false;
    std::uint64_t generation = 0;
    bool hasBirth = false;
    Stamp birth;
};

Identity identityOf(int fd, const struct stat& st)
{
    Identity id;
    id.device = std::uintmax_t(st.st_dev);
    id.inode = std::uintmax_t(st.st_ino);
#ifdef KORVAN_LINUX_FILES
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.hasGeneration = true;
        id.generation = std::uint64_t(std::uint32_t(generation));
    }
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        id.hasBirth = true;
        id.birth = {std::int64_t(sx.stx_btime.tv_sec), std::int64_t(sx.stx_btime.tv_nsec)};
    }
#else
    (void)fd;
#endif
    return id;
}

// Whether `now` may be the file `then`: the same device and inode, and no
// generation or birth time that says the inode was made anew since.
bool mayBeSameFile(const Identity& then, const Identity& now)
{
    return then.device == now.device && then.inode == now.inode &&
           !(then.hasGeneration && now.hasGeneration && then.generation != now.generation) &&
           !(then.hasBirth && now.hasBirth && then.birth != now.birth);
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += Digits[static_cast<unsigned char>(c) >> 4];
        hex += Digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

bool bytesOfHex(std::string_view hex, std::string& bytes)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        const int high = digit(hex[k]);
        const int low = digit(hex[k + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// The record beside a kept copy.
struct Record {
    std::string path; // the file's name when it was written
    Identity id;
    std::uint64_t oldSize = 0;
    // The inode of the copy as the writer made it: a file put in its place
    // since (the user's own edit of it) is neither named nor removed.
    std::uintmax_t copyInode = 0;
    Stamp oldMtime;
    Stamp oldCtime;
    std::uint64_t newSize = 0;
    std::uint64_t newHash = 0;
    Stamp started; // the clock when the write began
    // The copy that holds the contents from before the first of several
    // unfinished writes of the file; empty when this write was the first.
    std::string first;
    std::vector<std::uint64_t> newBlocks;
    // The file once all the new bytes were written, before they were on
    // the disk: written into the record in its place, at AfterOffset.
    bool hasAfter = false;
    std::uint64_t afterSize = 0;
    Stamp afterMtime;
    Stamp afterCtime;
};

constexpr std::size_t AfterOffset = RecordMagic.size();

std::string afterLine(bool has, std::uint64_t size, Stamp mtime, Stamp ctime)
{
    char line[128];
    std::snprintf(line, sizeof line, "after %c %020ju %020jd.%09jd %020jd.%09jd\n", has ? '+' : '-',
                  std::uintmax_t(size), std::intmax_t(mtime.sec), std::intmax_t(mtime.nsec),
                  std::intmax_t(ctime.sec), std::intmax_t(ctime.nsec));
    return line;
}

std::string formatRecord(const Record& r)
{
    char line[256];
    std::string text(RecordMagic);
    text += afterLine(r.hasAfter, r.afterSize, r.afterMtime, r.afterCtime);
    text += "file " + hexOf(r.path) + "\n";
    std::snprintf(line, sizeof line,
                  "identity %jx %jx %d %jx %d %jd.%09jd\n"
                  "old %ju %jd.%09jd %jd.%09jd\n"
                  "copy %jx\n"
                  "new %ju %016jx\n"
                  "started %jd.%09jd\n",
                  r.id.device, r.id.inode, int(r.id.hasGeneration), std::uintmax_t(r.id.generation),
                  int(r.id.hasBirth), std::intmax_t(r.id.birth.sec), std::intmax_t(r.id.birth.nsec),
                  std::uintmax_t(r.oldSize), std::intmax_t(r.oldMtime.sec),
                  std::intmax_t(r.oldMtime.nsec), std::intmax_t(r.oldCtime.sec),
                  std::intmax_t(r.oldCtime.nsec), r.copyInode, std::uintmax_t(r.newSize),
                  std::uintmax_t(r.newHash), std::intmax_t(r.started.sec),
                  std::intmax_t(r.started.nsec));
    text += line;
    text += "first " + hexOf(r.first) + "\n";
    text += "blocks ";
    for (const std::uint64_t hash : r.newBlocks) {
        std::snprintf(line, sizeof line, "%016jx", std::uintmax_t(hash));
        text += line;
    }
    text += "\n";
    return text;
}

std::optional<Record> parseRecord(std::string_view text)
{
    if (!text.starts_with(RecordMagic))
        return std::nullopt;
    text.remove_prefix(RecordMagic.size());
    Record r;
    int fields = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string line(text.substr(0, end));
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        std::uintmax_t u[4] = {};
        std::intmax_t t[6] = {};
        int flags[2] = {};
        char has = 0;
        if (key == "after") {
            if (std::sscanf(value.c_str(), "%c %ju %jd.%jd %jd.%jd", &has, &u[0], &t[0], &t[1],
                            &t[2], &t[3]) != 6)
                return std::nullopt;
            r.hasAfter = has == '+';
            r.afterSize = u[0];
            r.afterMtime = {t[0], t[1]};
            r.afterCtime = {t[2], t[3]};
        } else if (key == "file") {
            if (!bytesOfHex(value, r.path))
                return std::nullopt;
        } else if (key == "identity") {
            if (std::sscanf(value.c_str(), "%jx %jx %d %jx %d %jd.%jd", &u[0], &u[1], &flags[0],
                            &u[2], &flags[1], &t[0], &t[1]) != 7)
                return std::nullopt;
            r.id = {u[0], u[1], flags[0] != 0, u[2], flags[1] != 0, {t[0], t[1]}};
        } else if (key == "old") {
            if (std::sscanf(value.c_str(), "%ju %jd.%jd %jd.%jd", &u[0], &t[0], &t[1], &t[2],
                            &t[3]) != 5)
                return std::nullopt;
            r.oldSize = u[0];
            r.oldMtime = {t[0], t[1]};
            r.oldCtime = {t[2], t[3]};
        } else if (key == "copy") {
            if (std::sscanf(value.c_str(), "%jx", &u[0]) != 1)
                return std::nullopt;
            r.copyInode = u[0];
        } else if (key == "new") {
            if (std::sscanf(value.c_str(), "%ju %jx", &u[0], &u[1]) != 2)
                return std::nullopt;
            r.newSize = u[0];
            r.newHash = u[1];
        } else if (key == "started") {
            if (std::sscanf(value.c_str(), "%jd.%jd", &t[0], &t[1]) != 2)
                return std::nullopt;
            r.started = {t[0], t[1]};
        } else if (key == "first") {
            if (!bytesOfHex(value, r.first))
                return std::nullopt;
        } else if (key == "blocks") {
            if (value.size() % 16 != 0)
                return std::nullopt;
            for (std::size_t k = 0; k < value.size(); k += 16) {
                std::uint64_t hash = 0;
                for (std::size_t d = k; d < k + 16; ++d) {
                    const char c = value[d];
                    const int v = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                         : -1;
                    if (v < 0)
                        return std::nullopt;
                    hash = hash * 16 + std::uint64_t(v);
                }
                r.newBlocks.push_back(hash);
            }
        } else {
            continue; // a later version's field
        }
        ++fields;
    }
    const std::size_t blocks = std::size_t((r.newSize + BlockSize - 1) / BlockSize);
    if (fields < 9 || r.newBlocks.size() != blocks || hashOfBlocks(r.newBlocks) != r.newHash)
        return std::nullopt;
    return r;
}

// ---- The folder of kept copies: the effective user's own.

// A folder that only the effective user may change.
bool isOwnFolder(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isOwnFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Opens `name` in `parent` as a folder of our own, made 0700 when missing
// and `create`; never through a symbolic link. -1 with errno otherwise.
int openOwnFolder(int parent, const std::string& name, bool create)
{
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!isOwnFolder(fd)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The effective user's home: HOME when it is theirs, else the one the
// password database gives; empty when neither is theirs. Never made.
std::string ownHome()
{
    const auto own = [](const char* home) {
        struct stat st {};
        return home != nullptr && home[0] == '/' && ::stat(home, &st) == 0 && S_ISDIR(st.st_mode) &&
               st.st_uid == ::geteuid();
    };
    const char* home = std::getenv("HOME");
    if (own(home))
        return home;
#ifndef __EMSCRIPTEN__
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        own(found->pw_dir))
        return found->pw_dir;
#endif
    return {};
}

// A place where kept copies may be kept: the folders `parts` inside
// `base`. A shared base (the temporary folder) may be anyone's; any other
// must be the user's own, and is made only inside a folder of theirs.
struct FolderChoice {
    std::string base;
    bool sharedBase = false;
    std::vector<std::string> parts;
    std::string path() const
    {
        std::string p = base;
        for (const std::string& part : parts)
            p += "/" + part;
        return p;
    }
};

// In the order tried: the user's cache folder, a private folder in
// XDG_RUNTIME_DIR, one in the temporary folder.
std::vector<FolderChoice> keptFolderChoices()
{
    std::vector<FolderChoice> choices;
    const std::vector<std::string> inCache{"korvan", "kept-copies"};
    // An absolute folder named by the variable, without a slash at its end.
    const auto folderOf = [](const char* variable) {
        const char* value = std::getenv(variable);
        std::string folder = value != nullptr && value[0] == '/' ? value : "";
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    };
    if (const std::string cache = folderOf("XDG_CACHE_HOME"); !cache.empty()) {
        choices.push_back({cache, false, inCache});
    } else if (const std::string home = ownHome(); !home.empty()) {
        choices.push_back({home == "/" ? "/.cache" : home + "/.cache", false, inCache});
    }
    if (const std::string runtime = folderOf("XDG_RUNTIME_DIR"); !runtime.empty())
        choices.push_back({runtime, false, inCache});
    const std::string temp = folderOf("TMPDIR");
    choices.push_back({temp.empty() ? "/tmp" : temp,
                       true,
                       {"korvan-kept-copies-" + std::to_string(::geteuid())}});
    // The same folder named twice is looked at once.
    for (std::size_t k = 1; k < choices.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            if (choices[j].path() == choices[k].path()) {
                choices.erase(choices.begin() + std::ptrdiff_t(k--));
                break;
            }
        }
    }
    return choices;
}

// Opens the folder of `choice`, making what is missing when `create`; -1
// with errno when it is missing, or anything on the way is not the user's
// own (a symbolic link, another user's, writable by others).
int openKeptFolder(const FolderChoice& choice, bool create)
{
    Descriptor at(::open(choice.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at && errno == ENOENT && create && !choice.sharedBase) {
        // The cache folder itself is made only in a folder of the user's
        // own: never in another user's home, and never a home.
        const std::string parent = directoryOf(choice.base);
        const Descriptor up(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!up || ::fstat(up.get(), &st) != 0)
            return -1;
        if (st.st_uid != ::geteuid() || parent == choice.base) {
            errno = EPERM;
            return -1;
        }
        at = openOwnFolder(up.get(), baseOf(choice.base), true);
    }
    if (!at)
        return -1;
    // The base folder itself (~/.cache, XDG_RUNTIME_DIR) must be the
    // user's and closed to others; its group may write to it, as a
    // umask of 002 leaves it.
    struct stat base {};
    if (!choice.sharedBase && (::fstat(at.get(), &base) != 0 || base.st_uid != ::geteuid() ||
                               (base.st_mode & S_IWOTH) != 0)) {
        errno = EPERM;
        return -1;
    }
    for (const std::string& part : choice.parts) {
        at = openOwnFolder(at.get(), part, create);
        if (!at)
            return -1;
    }
    const int fd = at.get();
    at.release();
    return fd;
}

// Whether no writer holds the open copy or record `fd`: a writer holds its
// copy and record locked from their making until it removes them.
bool unheld(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::int64_t secondsNow()
{
    return std::int64_t(::time(nullptr));
}

// Removes the copy `copyName` and its record from `dir` unless a writer
// holds them.
void removePair(int dir, const std::string& copyName)
{
    const std::string record = copyName + std::string(RecordSuffix);
    Descriptor held(
        ::openat(dir, copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!held)
        held = ::openat(dir, record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (held && !unheld(held.get()))
        return;
    ::unlinkat(dir, copyName.c_str(), 0);
    ::unlinkat(dir, record.c_str(), 0);
}

// Reads all of the open file `fd` that is `size` bytes long.
bool readWhole(int fd, std::size_t size, std::string& bytes)
{
    bytes.assign(size, '\0');
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Copies `size` bytes from the start of `from` to the start of `to`,
// sharing the blocks where the file system can (a reflink), else in the
// kernel, else through a buffer.
int copyBytes(int from, int to, std::size_t size, bool mayShare)
{
#ifdef KORVAN_LINUX_FILES
    if (size > 0 && mayShare && ::ioctl(to, FICLONE, from) == 0)
        return 0;
    std::size_t done = 0;
    bool inKernel = true;
    while (inKernel && done < size) {
        loff_t in = loff_t(done);
        loff_t out = loff_t(done);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size - done, 0);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0) {
            return EIO; // the file ended before its size
        } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                   errno == EBADF || errno == EPERM) {
            inKernel = false;
        } else {
            return errno;
        }
    }
#else
    (void)mayShare;
    std::size_t done = 0;
#endif
    std::string chunk(64 * 1024, '\0');
    while (done < size) {
        const ssize_t n =
            ::pread(from, chunk.data(), std::min(chunk.size(), size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        std::size_t written = 0;
        if (!writeAllAt(to, std::string_view(chunk.data(), std::size_t(n)), off_t(done), written))
            return errno;
        done += std::size_t(n);
    }
    return 0;
}

// What judging a kept copy against the file it names found.
enum class Verdict {
    Stale,    // not (or no longer) the file's, or the file holds old or new contents whole
    Damaged,  // the file is the one whose write was cut off, unchanged since, a mix
    Replaced, // another file stands under the copy's name: neither named nor removed
};

// Whether the file `fd` (`st`, `id`) is the one whose write `r` was cut
// off, unchanged since, holding a mix of its old blocks (in `copy`) and its
// new ones. The file is read where it lies, its position untouched.
Verdict judge(int fd, const struct stat& st, const Identity& id, const Record& r, int copy)
{
    if (!mayBeSameFile(r.id, id))
        return Verdict::Stale;
    const auto size = std::uint64_t(st.st_size);
    // Changed after the write had written all its new bytes: the change
    // time is later than the one noted then. (A crash may leave older
    // times on the disk, never later ones.)
    const Stamp changed = ctimeOf(st);
    if (r.hasAfter &&
        std::pair(changed.sec, changed.nsec) > std::pair(r.afterCtime.sec, r.afterCtime.nsec))
        return Verdict::Stale;
    struct stat copyStat {};
    if (::fstat(copy, &copyStat) != 0 || std::uintmax_t(copyStat.st_ino) != r.copyInode)
        return Verdict::Replaced;
    if (std::uint64_t(copyStat.st_size) != r.oldSize)
        return Verdict::Stale;
    // A write stopped part-way leaves its file between the old and the new
    // size, at a whole block where it is neither.
    const std::uint64_t low = std::min(r.oldSize, r.newSize);
    const std::uint64_t high = std::max(r.oldSize, r.newSize);
    if (size < low || size > high ||
        (size != r.oldSize && size != r.newSize && size % BlockSize != 0))
        return Verdict::Stale;

    std::string mine(64 * BlockSize, '\0');
    std::string theirs(mine.size(), '\0');
    bool allOld = size == r.oldSize;
    bool allNew = size == r.newSize;
    const std::uint64_t span = std::max(size, r.oldSize);
    for (std::uint64_t done = 0; done < span;) {
        const auto want = std::size_t(std::min<std::uint64_t>(mine.size(), span - done));
        const auto inFile =
            size > done ? std::size_t(std::min<std::uint64_t>(want, size - done)) : std::size_t(0);
        const auto inCopy = r.oldSize > done
                                ? std::size_t(std::min<std::uint64_t>(want, r.oldSize - done))
                                : std::size_t(0);
        // Read this stretch of both whole.
        for (std::size_t got = 0; got < inFile;) {
            const ssize_t n = ::pread(fd, mine.data() + got, inFile - got, off_t(done + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Verdict::Stale;
            got += std::size_t(n);
        }
        for (std::size_t got = 0; got < inCopy;) {
            const ssize_t n = ::pread(copy, theirs.data() + got, inCopy - got, off_t(done + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Verdict::Stale;
            got += std::size_t(n);
        }
        for (std::size_t at = 0; at < std::max(inFile, inCopy); at += BlockSize) {
            const std::uint64_t a = done + at;
            const std::size_t copyLength = at < inCopy ? std::min(BlockSize, inCopy - at) : 0;
            if (at >= inFile)
                continue;
            const std::size_t length = std::min(BlockSize, inFile - at);
            const std::string_view block(mine.data() + at, length);
            const std::string_view oldBlock(theirs.data() + at, copyLength);
            const bool isOld = copyLength >= length && block == oldBlock.substr(0, length);
            // The new block, then (before the file was cut to its new
            // length) the old bytes after the new end.
            bool isNew = false;
            if (a < r.newSize) {
                const std::size_t newLength =
                    std::size_t(std::min<std::uint64_t>(BlockSize, r.newSize - a));
                isNew =
                    newLength <= length &&
                    blockHash(block.data(), newLength) == r.newBlocks[std::size_t(a / BlockSize)] &&
                    (newLength == length ||
                     (copyLength >= length &&
                      block.substr(newLength) == oldBlock.substr(newLength, length - newLength)));
                if (!(isNew && newLength == length))
                    allNew = false;
            } else {
                allNew = false;
            }
            const bool zeros =
                a >= r.oldSize && block.find_first_not_of('\0') == std::string_view::npos;
            if (!isOld)
                allOld = false;
            if (!isOld && !isNew && !zeros)
                return Verdict::Stale;
        }
        done += want;
    }
    return allOld || allNew ? Verdict::Stale : Verdict::Damaged;
}

// A kept copy and its record as found in one of the folders.
struct FoundCopy {
    int dir = -1;
    std::string folder;
    std::string copyName;
    Record record;
    Verdict verdict = Verdict::Stale;
    std::string path() const { return folder + "/" + copyName; }
};

std::string copyPrefixOf(std::uintmax_t device, std::uintmax_t inode)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%jx-%jx-", device, inode);
    return prefix;
}

std::vector<std::string> entriesOf(int dir)
{
    std::vector<std::string> names;
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return names;
    DIR* d = ::fdopendir(listed);
    if (d == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

// Reads the record `name` in `dir` when it is a file of the user's own.
std::optional<Record> readRecord(int dir, const std::string& name)
{
    const Descriptor fd(
        ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    std::string text;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !isOwnFile(st) || st.st_size > (1 << 28) ||
        !readWhole(fd.get(), std::size_t(st.st_size), text))
        return std::nullopt;
    return parseRecord(text);
}

// The folders of kept copies that are there, opened.
struct OpenFolder {
    Descriptor fd;
    std::string path;
};

std::vector<OpenFolder> openKeptFolders()
{
    std::vector<OpenFolder> folders;
    for (const FolderChoice& choice : keptFolderChoices()) {
        Descriptor fd(openKeptFolder(choice, false));
        if (fd)
            folders.push_back({std::move(fd), choice.path()});
    }
    return folders;
}

// What the kept copies say of the open file `fd`: where the contents from
// before its first unfinished write are, when a write of it was cut off
// and left it a mix; with `clean`, the copies of it found stale go.
atomicfile::UnfinishedWrite unfinishedWriteOf(int fd, bool clean)
{
    atomicfile::UnfinishedWrite found;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return found;
    const std::vector<OpenFolder> folders = openKeptFolders();
    if (folders.empty())
        return found;
    const Identity id = identityOf(fd, st);
    const std::string prefix = copyPrefixOf(id.device, id.inode);
    std::vector<FoundCopy> copies;
    for (const OpenFolder& folder : folders) {
        for (const std::string& name : entriesOf(folder.fd.get())) {
            if (!name.starts_with(prefix) || !name.ends_with(RecordSuffix))
                continue;
            // Another user's record is not looked at, nor removed.
            struct stat recordStat {};
            if (::fstatat(folder.fd.get(), name.c_str(), &recordStat, AT_SYMLINK_NOFOLLOW) != 0 ||
                !isOwnFile(recordStat))
                continue;
            FoundCopy copy;
            copy.dir = folder.fd.get();
            copy.folder = folder.path;
            copy.copyName = name.substr(0, name.size() - RecordSuffix.size());
            const std::optional<Record> record = readRecord(folder.fd.get(), name);
            const Descriptor kept(::openat(folder.fd.get(), copy.copyName.c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat keptStat {};
            if (record && kept && ::fstat(kept.get(), &keptStat) == 0 && isOwnFile(keptStat)) {
                copy.record = *record;
                copy.verdict = judge(fd, st, id, copy.record, kept.get());
            } else if (kept && (::fstat(kept.get(), &keptStat) != 0 || !isOwnFile(keptStat))) {
                continue; // not the user's: neither named nor removed
            }
            copies.push_back(std::move(copy));
        }
    }
    // The latest write that is proved cut off tells where the contents from
    // before the first one are; copies that it needs stay.
    const FoundCopy* latest = nullptr;
    for (const FoundCopy& copy : copies) {
        if (copy.verdict == Verdict::Damaged &&
            (latest == nullptr ||
             std::pair(copy.record.started.sec, copy.record.started.nsec) >
                 std::pair(latest->record.started.sec, latest->record.started.nsec)))
            latest = &copy;
    }
    if (latest != nullptr) {
        found.keptCopy = latest->path();
        struct stat firstStat {};
        if (!latest->record.first.empty() &&
            ::lstat(latest->record.first.c_str(), &firstStat) == 0 && isOwnFile(firstStat))
            found.keptCopy = latest->record.first;
        found.interruptedAt = std::int64_t(st.st_mtim.tv_sec);
    }
    if (clean) {
        for (const FoundCopy& copy : copies) {
            if (copy.verdict == Verdict::Stale &&
                (latest == nullptr || copy.path() != found.keptCopy))
                removePair(copy.dir, copy.copyName);
        }
    }
    return found;
}

// Removes what is stale in every folder of kept copies: what unfinished
// copies left, copies older than KeptForSeconds, and copies that no longer
// match their file, where the name the file had still reaches it.
void sweepKeptCopies()
{
    const std::int64_t now = secondsNow();
    for (const OpenFolder& folder : openKeptFolders()) {
        const int dir = folder.fd.get();
        const std::vector<std::string> names = entriesOf(dir);
        const auto has = [&](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (const std::string& name : names) {
            struct stat st {};
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnFile(st))
                continue;
            const std::int64_t age = now - std::int64_t(st.st_mtim.tv_sec);
            const bool isRecord = name.ends_with(RecordSuffix);
            const std::string copyName =
                isRecord ? name.substr(0, name.size() - RecordSuffix.size()) : name;
            const bool leftover =
                name.starts_with(UnfinishedPrefix) ||
                (isRecord ? !has(copyName) : !has(name + std::string(RecordSuffix)));
            if (leftover) {
                if (age >= LeftoverSeconds) {
                    const Descriptor fd(::openat(dir, name.c_str(),
                                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                    if (fd && unheld(fd.get()))
                        ::unlinkat(dir, name.c_str(), 0);
                }
                continue;
            }
            if (!isRecord)
                continue;
            const std::optional<Record> record = readRecord(dir, name);
            if (!record || age >= KeptForSeconds) {
                if (!record && age < LeftoverSeconds)
                    continue;
                removePair(dir, copyName);
                continue;
            }
            // The file, where its name still reaches it: its stale copies go.
            struct stat file {};
            if (::stat(record->path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
                std::uintmax_t(file.st_dev) != record->id.device ||
                std::uintmax_t(file.st_ino) != record->id.inode)
                continue;
            const Descriptor fd(
                ::open(record->path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened {};
            if (fd && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
                opened.st_dev == file.st_dev && opened.st_ino == file.st_ino)
                unfinishedWriteOf(fd.get(), true);
        }
    }
}

// The old contents of a file written in place, kept whole in a folder of
// the user's own (keptFolderChoices) with a Record beside them, both held
// locked until the write is done. Written, read and put back through their
// descriptors only: the names are for finding them after a writer died.
class KeptCopy {
public:
    const std::string& path() const { return m_path; }
    int fd() const { return m_file.get(); }
    const std::string& folders() const { return m_folders; }

    // Copies the `size` old bytes of `fd` (a file `st`, named `target`) and
    // names the copy and its record; 0, or the error of the first folder
    // tried, with folders() naming every folder tried.
    int keep(int fd, const struct stat& st, std::size_t size, std::string_view fresh,
             const std::string& target, const std::string& first)
    {
        Record record;
        record.path = target;
        record.id = identityOf(fd, st);
        record.oldSize = size;
        record.oldMtime = mtimeOf(st);
        record.oldCtime = ctimeOf(st);
        record.newSize = fresh.size();
        record.newBlocks = blockHashesOf(fresh);
        record.newHash = hashOfBlocks(record.newBlocks);
        record.first = first;
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        record.started = {std::int64_t(clock.tv_sec), std::int64_t(clock.tv_nsec)};
        const std::vector<FolderChoice> choices = keptFolderChoices();
        int firstError = 0;
        for (std::size_t k = 0; k < choices.size(); ++k) {
            m_folders += k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ";
            m_folders += choices[k].path();
        }
        for (const FolderChoice& choice : choices) {
            int error = 0;
            m_dir = openKeptFolder(choice, true);
            if (!m_dir)
                error = errno != 0 ? errno : EIO;
            else
                error = keepIn(fd, record, target, choice.path());
            if (error == 0)
                return 0;
            if (firstError == 0)
                firstError = error;
        }
        return firstError;
    }

    // Notes in the record the file `fd` as the write left it once all its
    // new bytes were written: any later change shows the copy is stale.
    void noteWritten(int fd)
    {
        struct stat st {};
        if (!m_record || ::fstat(fd, &st) != 0)
            return;
        const std::string line =
            afterLine(true, std::uint64_t(st.st_size), mtimeOf(st), ctimeOf(st));
        std::size_t written = 0;
        writeAllAt(m_record.get(), line, off_t(AfterOffset), written);
    }

    // Once the file holds the old or the new contents whole again.
    void remove()
    {
        if (!m_name.empty()) {
            ::unlinkat(m_dir.get(), m_name.c_str(), 0);
            ::unlinkat(m_dir.get(), (m_name + std::string(RecordSuffix)).c_str(), 0);
            ::fsync(m_dir.get());
        }
        m_name.clear();
        m_path.clear();
    }

private:
    // A new file in the folder, unnamed where the file system allows it,
    // held locked; -1 with errno.
    int makeHeld(std::string& temp, bool& unnamed)
    {
        temp.clear();
        unnamed = true;
        int fd = makeUnnamed(m_dir.get(), 0600, O_RDWR);
        if (fd < 0 && noUnnamedFiles(errno)) {
            unnamed = false;
            fd = makeTemporary(m_dir.get(), std::string(UnfinishedPrefix), 0600, temp, O_RDWR);
        }
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (!temp.empty())
                ::unlinkat(m_dir.get(), temp.c_str(), 0);
            errno = error;
            return -1;
        }
        return fd;
    }

    int keepIn(int fd, Record& record, const std::string& target, const std::string& folder)
    {
        std::string copyTemp;
        std::string recordTemp;
        bool copyUnnamed = true;
        bool recordUnnamed = true;
        m_file = makeHeld(copyTemp, copyUnnamed);
        if (!m_file)
            return errno;
        const auto forget = [&](int error) {
            for (const std::string& temp : {copyTemp, recordTemp})
                if (!temp.empty())
                    ::unlinkat(m_dir.get(), temp.c_str(), 0);
            m_file = -1;
            m_record = -1;
            return error != 0 ? error : EIO;
        };
        struct stat made {};
        if (const int error = copyBytes(fd, m_file.get(), std::size_t(record.oldSize), true))
            return forget(error);
        if (::fsync(m_file.get()) != 0 || ::fstat(m_file.get(), &made) != 0)
            return forget(errno);
        record.copyInode = std::uintmax_t(made.st_ino);
        m_record = makeHeld(recordTemp, recordUnnamed);
        if (!m_record)
            return forget(errno);
        if (!writeAll(m_record.get(), formatRecord(record)) || ::fsync(m_record.get()) != 0)
            return forget(errno);

        const std::string prefix = copyPrefixOf(record.id.device, record.id.inode) +
                                   temporaryPrefix(baseOf(target)).substr(1);
        // The record is named first and removed last, so that what a writer
        // killed in between leaves is a record without its copy, which the
        // next look at the file removes, never a copy without its record.
        const auto nameAs = [&](int fd, bool unnamed, std::string& temp, const std::string& as) {
            if (unnamed)
                return ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                m_dir.get(), as.c_str(), AT_SYMLINK_FOLLOW) == 0;
            struct stat there {};
            if (::fstatat(m_dir.get(), as.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            if (::renameat(m_dir.get(), temp.c_str(), m_dir.get(), as.c_str()) != 0)
                return false;
            temp = as;
            return true;
        };
        std::string name;
        std::string recordName;
        for (int attempt = 0;; ++attempt) {
            name = prefix + randomLetters();
            recordName = name + std::string(RecordSuffix);
            if (!nameAs(m_record.get(), recordUnnamed, recordTemp, recordName)) {
                if (errno == EEXIST && attempt < 100)
                    continue;
                return forget(errno);
            }
            if (nameAs(m_file.get(), copyUnnamed, copyTemp, name))
                break;
            const int error = errno;
            ::unlinkat(m_dir.get(), recordName.c_str(), 0);
            return forget(error);
        }
        if (::fsync(m_dir.get()) != 0) {
            const int error = errno;
            ::unlinkat(m_dir.get(), name.c_str(), 0);
            ::unlinkat(m_dir.get(), recordName.c_str(), 0);
            return forget(error);
        }
        m_name = name;
        m_path = folder + "/" + name;
        return 0;
    }

    std::string m_folders;
    std::string m_name;
    std::string m_path;
    Descriptor m_dir;
    Descriptor m_file;
    Descriptor m_record;
};

// Removes the kept copies of the file `st` once it holds contents that a
// write made whole: copies that a write cut off earlier left behind are of
// contents that this write replaced, as a replacement replaces them.
void forgetKeptCopies(const struct stat& st)
{
    const std::string prefix = copyPrefixOf(std::uintmax_t(st.st_dev), std::uintmax_t(st.st_ino));
    for (const OpenFolder& folder : openKeptFolders()) {
        for (const std::string& name : entriesOf(folder.fd.get())) {
            if (name.starts_with(prefix) && name.ends_with(RecordSuffix))
                removePair(folder.fd.get(), name.substr(0, name.size() - RecordSuffix.size()));
        }
    }
}

// Overwrites the file's own blocks, then cuts it to the new length: the
// inode, and with it every link, the owner and the permissions, stays.
//
// Writers of the same file take turns (an advisory lock for the whole
// write, waited for a bounded time), so two saves at once leave one of them
// whole, never a mix. The space is reserved before the first byte changes,
// so a full disk fails with the old contents untouched, and the old
// contents are copied aside first (KeptCopy): should a write fail all the
// same, every old byte is put back from the copy; should the writer die,
// the copy stays and the reader tells the file as damaged. Only when
// putting back fails too is the file left damaged, and the result says so
// and where the old contents are. `target` is the file's name.
AtomicWriteResult writeInPlace(int fd, bool readable, std::string_view bytes,
                               const std::string& target)
{
    if (const int error = lockWhole(fd)) {
        AtomicWriteResult result = failed(Stage::Open, error);
        if (error == EWOULDBLOCK)
            result.reason = AtomicWriteResult::Reason::LockedByAnother;
        return result;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return failed(Stage::Write, errno);
    const auto oldSize = static_cast<std::size_t>(now.st_size);
    const auto newSize = static_cast<off_t>(bytes.size());

#ifndef __EMSCRIPTEN__
    if (newSize > 0) {
        int reserved;
        while ((reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize)) != 0 &&
               errno == EINTR) {
        }
        // A file system without reservations is written all the same: the
        // copy below keeps the old contents.
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int error = errno;
            releaseReservation(fd, oldSize, bytes.size());
            return failed(Stage::Write, error);
        }
    }
#endif
    // A file that we may write but not read keeps no copy: its old contents
    // are not ours to keep. An empty one does, so that a write cut off
    // part-way is told from one not yet begun. A file that an earlier write
    // left damaged keeps pointing at the contents from before that one.
    KeptCopy copy;
    std::string first;
    if (readable) {
        first = unfinishedWriteOf(fd, true).keptCopy;
        if (const int error = copy.keep(fd, now, oldSize, bytes, target, first)) {
            releaseReservation(fd, oldSize, bytes.size());
            AtomicWriteResult result = failed(Stage::Open, error);
            result.reason = AtomicWriteResult::Reason::CannotKeepCopy;
            result.keptCopy = copy.folders();
            return result;
        }
    }

    std::size_t written = 0;
    int error = 0;
    if (!writeAllAt(fd, bytes, 0, written) ||
        (bytes.size() < oldSize && ::ftruncate(fd, newSize) != 0))
        error = errno != 0 ? errno : EIO;
    if (error == 0) {
        copy.noteWritten(fd);
        if (::fsync(fd) != 0)
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0) {
        copy.remove();
        forgetKeptCopies(now);
        sweepKeptCopies();
        return {};
    }

    const bool restored =
        (oldSize == 0 || (copy.fd() >= 0 && copyBytes(copy.fd(), fd, oldSize, false) == 0)) &&
        ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && ::fsync(fd) == 0;
    releaseReservation(fd, oldSize, bytes.size());
    AtomicWriteResult result = failed(Stage::Write, error);
    result.damaged = !restored;
    if (restored)
        copy.remove();
    else
        result.keptCopy = first.empty() ? copy.path() : first;
    return result;
}

bool cannotMakeTemporary(int error)
{
    return error == EACCES || error == EPERM || error == ENAMETOOLONG;
}

// What the name stood for when it was looked at: the folder that holds the
// file the name really writes (its links followed), and that file if any.
struct Look {
    Target target;
    Descriptor dirFd;
    std::string base;
    bool exists = false;
    struct stat existing {};
    bool readable = false; // the file was opened for reading too
};

// Step 1: look at the name. Nothing when the name changed while it was
// looked at.
std::optional<AtomicWriteResult> lookAt(const std::string& path, Look& look)
{
    look.target = resolveTarget(path);
    const Target& target = look.target;
    if (target.error != 0)
        return failed(Stage::Open, target.error);
    if (target.exists && S_ISDIR(target.st.st_mode))
        return failed(Stage::Open, EISDIR);

    look.base = baseOf(target.path);
    look.dirFd = ::open(directoryOf(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!look.dirFd)
        return failed(Stage::Open, errno);

    look.exists = true;
    if (::fstatat(look.dirFd.get(), look.base.c_str(), &look.existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failed(Stage::Open, errno);
        look.exists = false;
    }
    return std::nullopt;
}

// Step 2: open the file that was looked at. A device, FIFO or socket is
// written here as a redirect would write it (or refused), a file that a
// replacement would change in other ways is written in place; the result
// then says how that went. Otherwise `file` is the open file, or closed
// when there is none yet, and `retry` says whether the name changed.
std::optional<AtomicWriteResult> openLooked(Look& look, std::string_view bytes,
                                            SpecialFiles special, Descriptor& file, bool& retry)
{
    retry = false;
    struct stat& existing = look.existing;
    if (S_ISDIR(existing.st_mode))
        return failed(Stage::Open, EISDIR);
    const bool regular = S_ISREG(existing.st_mode);
    if (!regular && special == SpecialFiles::Refuse)
        return failed(Stage::Open, ENOTSUP);
    // A socket cannot be opened at all; it is no file to write.
    if (S_ISSOCK(existing.st_mode)) {
        AtomicWriteResult result = failed(Stage::Open, ENXIO);
        result.reason = AtomicWriteResult::Reason::NotAFile;
        return result;
    }
    // A regular file is opened without waiting, so that a FIFO put in its
    // place meanwhile fails the open rather than hold it.
    const int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (regular ? O_NONBLOCK : 0);
    // Read access too where there is any, for putting back what a
    // failed write in place overwrote; a FIFO is opened for writing only,
    // as the shell opens it, or it would not wait for its reader.
    const char* base = look.base.c_str();
    if (regular)
        file = ::openat(look.dirFd.get(), base, O_RDWR | flags);
    look.readable = bool(file);
    if (!file && (!regular || errno == EACCES))
        file = ::openat(look.dirFd.get(), base, O_WRONLY | flags);
    if (!file) {
        if (errno == ELOOP || errno == ENXIO) {
            retry = true;
            return std::nullopt;
        }
        return failed(Stage::Open, errno);
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0)
        return failed(Stage::Open, errno);
    if (!sameFile(opened, existing)) {
        retry = true;
        return std::nullopt;
    }
    existing = opened;

    if (!regular) {
        // What a shell redirect does: write into it as it is. A FIFO
        // waited for its reader at the open, as it does for the shell.
        int error = writeAll(file.get(), bytes) ? 0 : errno;
        if (const int closed = file.close(); error == 0)
            error = closed;
        return error == 0 ? AtomicWriteResult{} : failed(Stage::Write, error);
    }
    // A new inode would leave the other links with the old contents, or
    // belong to us rather than to the file's owner.
    if (existing.st_nlink > 1 || existing.st_uid != ::geteuid())
        return writeInPlace(file.get(), look.readable, bytes, absoluteOf(look.target.path));
    return std::nullopt;
}

// Gives the replacement `to` the access control list and the user
// attributes of `from`, and no access control list that `from` lacks (a
// folder's default one). False when that cannot be done.
bool copyAttributes(int from, int to)
{
#ifdef __EMSCRIPTEN__
    // The web build's files carry no extended attributes.
    (void)from;
    (void)to;
    return true;
#else
    constexpr const char* Acl = "system.posix_acl_access";
    const auto names = [](int fd, std::string& list) {
        for (;;) {
            const ssize_t size = ::flistxattr(fd, nullptr, 0);
            if (size < 0)
                return errno == ENOTSUP;
            list.resize(static_cast<std::size_t>(size));
            const ssize_t got = ::flistxattr(fd, list.data(), list.size());
            if (got >= 0) {
                list.resize(static_cast<std::size_t>(got));
                return true;
            }
            if (errno != ERANGE)
                return false;
        }
    };
    const auto kept = [&](std::string_view name) {
        return name == Acl || name.starts_with("user.");
    };
    std::string oldNames;
    std::string newNames;
    if (!names(from, oldNames) || !names(to, newNames))
        return false;
    for (std::size_t at = 0; at < newNames.size();) {
        const std::string name = newNames.c_str() + at;
        at += name.size() + 1;
        if (kept(name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    for (std::size_t at = 0; at < oldNames.size();) {
        const std::string name = oldNames.c_str() + at;
        at += name.size() + 1;
        if (!kept(name))
            continue;
        std::string value;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE)
                return false;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
#endif
}

// Step 3: write the new contents beside the file and rename them into its
// place. `file` is the open old file, if there is one, for writing in place
// when the replacement cannot be made like it.
AtomicWriteResult replaceThroughTemporary(const Look& look, const Descriptor& file,
                                          std::string_view bytes)
{
    const bool exists = look.exists;
    const int dirFd = look.dirFd.get();
    const auto inPlace = [&] {
        return writeInPlace(file.get(), look.readable, bytes, absoluteOf(look.target.path));
    };
    // A new file is made with the mode that the kernel gives it under the
    // umask (and the folder's default ACL); a replacement stays private
    // until it has the old file's group and mode. It has no name until it
    // is whole, where the file system allows that.
    const mode_t mode = exists ? 0600 : 0666;
    const std::string prefix = temporaryPrefix(look.base);
    std::string temp;
    Descriptor out(makeUnnamed(dirFd, mode));
    const bool unnamed = bool(out);
    if (!out && noUnnamedFiles(errno))
        out = makeTemporary(dirFd, prefix, mode, temp);
    if (!out) {
        const int error = errno;
        if (exists && cannotMakeTemporary(error))
            return inPlace();
        return failed(Stage::Open, error);
    }
    const auto discard = [&] {
        out.close();
        if (!temp.empty())
            ::unlinkat(dirFd, temp.c_str(), 0);
    };

    int error = 0;
    if (exists) {
        // The group first: changing it may clear set-group-ID bits that the
        // mode below puts back; the access control list last, as it sets
        // the group bits of the mode.
        struct stat made {};
        if (::fstat(out.get(), &made) != 0 ||
            (made.st_gid != look.existing.st_gid &&
             ::fchown(out.get(), static_cast<uid_t>(-1), look.existing.st_gid) != 0)) {
            discard();
            return inPlace();
        }
        // A file system that cannot give a new file the mode (a FUSE
        // driver without chmod, one that forbids it) gets the old file
        // written in place, which keeps its mode as it is.
        if (::fchmod(out.get(), look.existing.st_mode & 07777) != 0 ||
            !copyAttributes(file.get(), out.get())) {
            discard();
            return inPlace();
        }
    }
    if (error == 0 && (!writeAll(out.get(), bytes) || ::fsync(out.get()) != 0))
        error = errno;
    // An unnamed file is named and renamed at once, so that only a writer
    // killed between those two calls leaves it behind; its close, after
    // the fsync above, can no longer tell of a failed write.
    if (error == 0 && unnamed && !linkUnnamed(out.get(), dirFd, prefix, temp))
        error = errno;
    if (!unnamed) {
        if (const int closed = out.close(); error == 0)
            error = closed;
    }
    if (error == 0 && ::renameat(dirFd, temp.c_str(), dirFd, look.base.c_str()) != 0)
        error = errno;
    out.close();
    if (error != 0) {
        if (!temp.empty())
            ::unlinkat(dirFd, temp.c_str(), 0);
        return failed(Stage::Write, error);
    }

    // Make the rename itself durable; a failure here loses nothing.
    const Descriptor dirData(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirData)
        ::fsync(dirData.get());
    if (exists)
        forgetKeptCopies(look.existing);
    sweepKeptCopies();
    return AtomicWriteResult{};
}

// Nothing when the name changed between our look at it and our open of it:
// the caller then looks again. Everything after the look works on the
// folder that was looked into and on descriptors of what was looked at, so
// the file checked is the file written.
std::optional<AtomicWriteResult> writeOnce(const std::string& path, std::string_view bytes,
                                           SpecialFiles special)
{
    Look look;
    if (std::optional<AtomicWriteResult> failure = lookAt(path, look))
        return failure;
    if (look.exists != look.target.exists || (look.exists && S_ISLNK(look.existing.st_mode)))
        return std::nullopt;

    Descriptor file;
    if (look.exists) {
        bool retry = false;
        if (std::optional<AtomicWriteResult> done = openLooked(look, bytes, special, file, retry))
            return done;
        if (retry)
            return std::nullopt;
    }
    return replaceThroughTemporary(look, file, bytes);
}

} // namespace

AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      SpecialFiles special)
{
    if (path.empty())
        return failed(Stage::Open, ENOENT);
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        if (std::optional<AtomicWriteResult> result = writeOnce(path, bytes, special))
            return *result;
    }
    // Someone keeps putting other things in the file's place.
    return failed(Stage::Open, EAGAIN);
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool isStandardInputFile(const std::string& path)
{
    struct stat in {};
    struct stat named {};
    return ::fstat(STDIN_FILENO, &in) == 0 && ::stat(path.c_str(), &named) == 0 &&
           sameFile(in, named);
}

bool isStandardOutputFile(const std::string& path)
{
    struct stat out {};
    struct stat named {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
           ::stat(path.c_str(), &named) == 0 && sameFile(out, named);
}

bool standardInputIsStandardOutput()
{
    struct stat in {};
    struct stat out {};
    return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISREG(out.st_mode) && sameFile(in, out);
}

namespace atomicfile {

UnfinishedWrite keptCopyOfUnfinishedWrite(int fd)
{
    return unfinishedWriteOf(fd, true);
}

} // namespace atomicfile

std::string keptCopiesFolder()
{
    const std::vector<FolderChoice> choices = keptFolderChoices();
    return choices.empty() ? std::string() : choices.front().path();
}

} // namespace korvan
