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

std::string keptCopiesFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/korvan/kept-copies";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/korvan/kept-copies";
    return {};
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
int makeTemporary(int dirFd, const std::string& prefix, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + randomLetters();
        const int fd =
            ::openat(dirFd, name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A file without a name in `dirFd`, which linkUnnamed names once it is
// whole: a writer killed before that leaves nothing. -1 with errno where
// the file system has no such files.
int makeUnnamed(int dirFd, mode_t mode)
{
    // Naming it later goes through /proc (the descriptor alone would need a
    // capability): without /proc, no unnamed file.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, mode);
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

bool makeFolders(const std::string& path)
{
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The old contents of a file written in place, kept whole in
// keptCopiesFolder() under a name that says which file they belong to and
// what the new contents will be: "<device>-<inode>-<new size>-<new hash>-"
// and the start of the file's name. Only a complete copy gets that name.
class KeptCopy {
public:
    const std::string& path() const { return m_path; }
    int fd() const { return m_file.get(); }

    // Copies the `size` old bytes of `fd` (a file `st`) and names the copy;
    // 0, or the error, with `folder` set to where it was tried.
    int keep(int fd, const struct stat& st, std::size_t size, std::string_view fresh,
             const std::string& base)
    {
        m_folder = keptCopiesFolder();
        if (m_folder.empty()) {
            m_folder = "the cache folder (neither XDG_CACHE_HOME nor HOME names one)";
            return ENOENT;
        }
        if (!makeFolders(m_folder))
            return errno;
        m_dir = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!m_dir)
            return errno;
        bool unnamed = true;
        std::string temp;
        m_file = makeUnnamed(m_dir.get(), 0600);
        if (!m_file && noUnnamedFiles(errno)) {
            unnamed = false;
            m_file = makeTemporary(m_dir.get(), ".copy.", 0600, temp);
        }
        if (!m_file)
            return errno;
        const auto forget = [&](int error) {
            if (!unnamed)
                ::unlinkat(m_dir.get(), temp.c_str(), 0);
            m_file = -1;
            return error != 0 ? error : EIO;
        };
        if (const int error = copyBytes(fd, m_file.get(), size))
            return forget(error);
        if (::fsync(m_file.get()) != 0)
            return forget(errno);

        char prefix[96];
        std::snprintf(prefix, sizeof prefix, "%jx-%jx-%zu-%016jx-", std::uintmax_t(st.st_dev),
                      std::uintmax_t(st.st_ino), fresh.size(),
                      std::uintmax_t(atomicfile::contentHash(fresh)));
        std::string name;
        if (unnamed) {
            if (!linkUnnamed(m_file.get(), m_dir.get(), prefix + temporaryPrefix(base).substr(1),
                             name))
                return forget(errno);
        } else {
            name = prefix + temporaryPrefix(base).substr(1) + randomLetters();
            if (::renameat(m_dir.get(), temp.c_str(), m_dir.get(), name.c_str()) != 0)
                return forget(errno);
        }
        if (::fsync(m_dir.get()) != 0) {
            ::unlinkat(m_dir.get(), name.c_str(), 0);
            return forget(errno);
        }
        m_name = name;
        m_path = m_folder + "/" + name;
        // Read back through its own descriptor when it is put back.
        m_file = ::openat(m_dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC);
        return 0;
    }

    const std::string& folder() const { return m_folder; }

    // Once the file holds the old or the new contents whole again.
    void remove()
    {
        if (!m_name.empty()) {
            ::unlinkat(m_dir.get(), m_name.c_str(), 0);
            ::fsync(m_dir.get());
        }
        m_name.clear();
        m_path.clear();
    }

    // Copies `size` bytes from the start of `from` to the start of `to`.
    static int copyBytes(int from, int to, std::size_t size)
    {
        std::string chunk(64 * 1024, '\0');
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pread(from, chunk.data(), std::min(chunk.size(), size - done),
                                      static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            std::size_t written = 0;
            if (!writeAllAt(to, std::string_view(chunk.data(), std::size_t(n)),
                            static_cast<off_t>(done), written))
                return errno;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

private:
    std::string m_folder;
    std::string m_name;
    std::string m_path;
    Descriptor m_dir;
    Descriptor m_file;
};

// Removes the kept copies of the file `st` once it holds contents that a
// write made whole: copies that a write cut off earlier left behind are of
// contents that this write replaced, as a replacement replaces them.
void forgetKeptCopies(const struct stat& st)
{
    const std::string folder = keptCopiesFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%jx-%jx-", std::uintmax_t(st.st_dev),
                  std::uintmax_t(st.st_ino));
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).starts_with(prefix))
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names)
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

// Overwrites the file's own blocks, then cuts it to the new length: the
// inode, and with it every link, the owner and the permissions, stays.
//
// Writers of the same file take turns (an advisory lock for the whole
// write, waited for a bounded time), so two saves at once leave one of them
// whole, never a mix. The space is reserved before the first byte changes,
// so a full disk fails with the old contents untouched, and the old
// contents are copied aside first: should a write fail all the same, every
// old byte is put back from the copy; should the writer die, the copy stays
// and the reader tells the file as damaged. Only when putting back fails too
// is the file left damaged, and the result says so and where the copy is.
AtomicWriteResult writeInPlace(int fd, bool readable, std::string_view bytes,
                               const std::string& base)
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
    // part-way is told from one not yet begun.
    KeptCopy copy;
    if (readable) {
        if (const int error = copy.keep(fd, now, oldSize, bytes, base)) {
            releaseReservation(fd, oldSize, bytes.size());
            AtomicWriteResult result = failed(Stage::Open, error);
            result.reason = AtomicWriteResult::Reason::CannotKeepCopy;
            result.keptCopy = copy.folder();
            return result;
        }
    }

    std::size_t written = 0;
    int error = 0;
    if (!writeAllAt(fd, bytes, 0, written) ||
        (bytes.size() < oldSize && ::ftruncate(fd, newSize) != 0) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (error == 0) {
        copy.remove();
        forgetKeptCopies(now);
        return {};
    }

    const bool restored =
        (oldSize == 0 || (copy.fd() >= 0 && KeptCopy::copyBytes(copy.fd(), fd, oldSize) == 0)) &&
        ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0 && ::fsync(fd) == 0;
    releaseReservation(fd, oldSize, bytes.size());
    AtomicWriteResult result = failed(Stage::Write, error);
    result.damaged = !restored;
    if (restored)
        copy.remove();
    else
        result.keptCopy = copy.path();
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
        return writeInPlace(file.get(), look.readable, bytes, look.base);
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
    const auto inPlace = [&] { return writeInPlace(file.get(), look.readable, bytes, look.base); };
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
        if (::fchmod(out.get(), look.existing.st_mode & 07777) != 0)
            error = errno;
        if (error == 0 && !copyAttributes(file.get(), out.get())) {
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

namespace {

// Whether the file `fd`, of `size` bytes, holds what `copy` holds, or the
// contents whose size and hash are given.
struct Contents {
    bool sameAsCopy = true;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
};

Contents compare(int fd, int copy, std::size_t size)
{
    Contents result;
    std::string mine(64 * 1024, '\0');
    std::string theirs(mine.size(), '\0');
    struct stat copyStat {};
    result.sameAsCopy = copy >= 0 && ::fstat(copy, &copyStat) == 0 &&
                        static_cast<std::size_t>(copyStat.st_size) == size;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n =
            ::pread(fd, mine.data(), std::min(mine.size(), size - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.sameAsCopy = false;
            result.hash = 0;
            return result;
        }
        const std::string_view got(mine.data(), static_cast<std::size_t>(n));
        result.hash = contentHash(got, result.hash);
        if (result.sameAsCopy) {
            const ssize_t m = ::pread(copy, theirs.data(), got.size(), static_cast<off_t>(done));
            result.sameAsCopy = m == n && got == std::string_view(theirs.data(), got.size());
        }
        done += got.size();
    }
    return result;
}

} // namespace

std::string keptCopyOfUnfinishedWrite(int fd)
{
    struct stat st {};
    const std::string folder = keptCopiesFolder();
    if (folder.empty() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%jx-%jx-", std::uintmax_t(st.st_dev),
                  std::uintmax_t(st.st_ino));
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        std::size_t newSize = 0;
        std::uintmax_t newHash = 0;
        if (std::sscanf(entry->d_name + std::strlen(prefix), "%zu-%16jx-", &newSize, &newHash) != 2)
            continue;
        const Descriptor copy(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC));
        const Contents now = compare(fd, copy.get(), static_cast<std::size_t>(st.st_size));
        const bool isNew = static_cast<std::size_t>(st.st_size) == newSize && now.hash == newHash;
        if (!now.sameAsCopy && !isNew) {
            found = folder + "/" + std::string(name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace atomicfile

} // namespace korvan
