#include "linefile/AtomicFileShared.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan {

using atomicfile::failed;
using atomicfile::Stage;
using atomicfile::temporaryPrefix;


std::string errorText(int error)
{
    return std::strerror(error);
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
    Descriptor& operator=(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return *this;
    }
    int get() const { return m_fd; }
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

bool readAllAt(int fd, std::string& into, std::size_t count)
{
    into.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into.data() + got, count - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

int lockWhole(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Gives back room reserved past the old end of a file whose write failed.
void releaseReservation(int fd, std::size_t oldSize, std::size_t newSize)
{
    if (newSize > oldSize)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize),
                    static_cast<off_t>(newSize - oldSize));
}

// Overwrites the file's own blocks, then cuts it to the new length: the
// inode, and with it every link, the owner and the permissions, stays.
//
// Writers of the same file take turns (an advisory lock for the whole
// write), so two saves at once leave one of them whole, never a mix. The
// space is reserved before the first byte changes, so a full disk fails
// with the old contents untouched; should a write fail all the same, the
// bytes overwritten so far are put back. Only when that fails too is the
// file left damaged, and the result says so.
AtomicWriteResult writeInPlace(int fd, std::string_view bytes)
{
    if (const int error = lockWhole(fd))
        return failed(Stage::Write, error);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return failed(Stage::Write, errno);
    const auto oldSize = static_cast<std::size_t>(now.st_size);
    const auto newSize = static_cast<off_t>(bytes.size());

    if (newSize > 0) {
        int reserved;
        while ((reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize)) != 0 &&
               errno == EINTR) {
        }
        // A file system without reservations is written all the same: the
        // copy below then keeps the old contents.
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int error = errno;
            releaseReservation(fd, oldSize, bytes.size());
            return failed(Stage::Write, error);
        }
    }
    std::string old;
    const bool haveOld = readAllAt(fd, old, std::min(oldSize, bytes.size()));

    std::size_t written = 0;
    int error = 0;
    if (!writeAllAt(fd, bytes, 0, written) ||
        (bytes.size() < oldSize && ::ftruncate(fd, newSize) != 0) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0)
        return {};

    std::size_t putBack = 0;
    const bool restored = haveOld &&
                          writeAllAt(fd, std::string_view(old).substr(0, written), 0, putBack) &&
                          ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && ::fsync(fd) == 0;
    releaseReservation(fd, oldSize, bytes.size());
    AtomicWriteResult result = failed(Stage::Write, error);
    result.damaged = !restored;
    return result;
}

// A name of our own beside the target in `dirFd`, made new; -1 with errno
// when none can be made.
int makeTemporary(int dirFd, const std::string& prefix, mode_t mode, std::string& name)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int k = 0; k < 6; ++k)
            name += Letters[random() % (sizeof Letters - 1)];
        const int fd =
            ::openat(dirFd, name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool cannotMakeTemporary(int error)
{
    return error == EACCES || error == EPERM || error == ENAMETOOLONG;
}

// Nothing when the name changed between our look at it and our open of it:
// the caller then looks again. Everything after the look works on the
// folder that was looked into and on descriptors of what was looked at, so
// the file checked is the file written.
// What the name stood for when it was looked at: the folder that holds the
// file the name really writes (its links followed), and that file if any.
struct Look {
    Target target;
    Descriptor dirFd;
    std::string base;
    bool exists = false;
    struct stat existing {};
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
    // A regular file is opened without waiting, so that a FIFO put in its
    // place meanwhile fails the open rather than hold it.
    const int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (regular ? O_NONBLOCK : 0);
    // Read access too where there is any, for putting back what a
    // failed write in place overwrote; a FIFO is opened for writing only,
    // as the shell opens it, or it would not wait for its reader.
    const char* base = look.base.c_str();
    if (regular)
        file = ::openat(look.dirFd.get(), base, O_RDWR | flags);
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
        return writeInPlace(file.get(), bytes);
    return std::nullopt;
}

// Step 3: write the new contents beside the file and rename them into its
// place. `file` is the open old file, if there is one, for writing in place
// when the replacement cannot be made like it.
AtomicWriteResult replaceThroughTemporary(const Look& look, const Descriptor& file,
                                          std::string_view bytes)
{
    const bool exists = look.exists;
    const int dirFd = look.dirFd.get();
    // A new file is made with the mode that the kernel gives it under the
    // umask (and the folder's default ACL); a replacement stays private
    // until it has the old file's group and mode.
    std::string temp;
    Descriptor out(makeTemporary(dirFd, temporaryPrefix(look.base), exists ? 0600 : 0666, temp));
    if (!out) {
        const int error = errno;
        if (exists && cannotMakeTemporary(error))
            return writeInPlace(file.get(), bytes);
        return failed(Stage::Open, error);
    }
    const auto discard = [&] {
        out.close();
        ::unlinkat(dirFd, temp.c_str(), 0);
    };

    int error = 0;
    if (exists) {
        // The group first: changing it may clear set-group-ID bits that the
        // mode below puts back.
        struct stat made {};
        if (::fstat(out.get(), &made) != 0 ||
            (made.st_gid != look.existing.st_gid &&
             ::fchown(out.get(), static_cast<uid_t>(-1), look.existing.st_gid) != 0)) {
            discard();
            return writeInPlace(file.get(), bytes);
        }
        if (::fchmod(out.get(), look.existing.st_mode & 07777) != 0)
            error = errno;
    }
    if (error == 0 && (!writeAll(out.get(), bytes) || ::fsync(out.get()) != 0))
        error = errno;
    if (const int closed = out.close(); error == 0)
        error = closed;
    if (error == 0 && ::renameat(dirFd, temp.c_str(), dirFd, look.base.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return failed(Stage::Write, error);
    }

    // Make the rename itself durable; a failure here loses nothing.
    const Descriptor dirData(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirData)
        ::fsync(dirData.get());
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

} // namespace korvan
