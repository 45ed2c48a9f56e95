#include "linefile/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>

#ifdef _WIN32
#include "linefile/WindowsFiles.h"
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace korvan {

namespace {

using Stage = AtomicWriteResult::Stage;

AtomicWriteResult failed(Stage stage, int error)
{
    return {stage, error != 0 ? error : EIO};
}

#ifndef _WIN32
std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}
#endif

std::string baseOf(const std::string& path)
{
#ifdef _WIN32
    // "C:name" names a file in the drive's current folder.
    return path.substr(path.find_last_of("/\\:") + 1); // npos + 1 == 0
#else
    return path.substr(path.find_last_of("/\\") + 1); // npos + 1 == 0
#endif
}

// The temporary name stays short whatever the name of the file, so that a
// name of up to NAME_MAX bytes still leaves room for it. The kept prefix
// ends on a whole UTF-8 character.
std::string temporaryPrefix(const std::string& base)
{
    constexpr std::size_t Kept = 32;
    std::size_t cut = base.size() <= Kept ? base.size() : Kept;
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return "." + base.substr(0, cut) + ".";
}

} // namespace

std::string describeWriteFailure(const AtomicWriteResult& result)
{
    std::string text = errorText(result.error);
    if (result.damaged)
        text += " (the file is damaged: its old contents could not be put back)";
    return text;
}

#ifndef _WIN32

std::string errorText(int error)
{
    return std::strerror(error);
}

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
#ifdef __EMSCRIPTEN__
    // The browser's files reserve nothing.
    (void)fd;
    (void)oldSize;
    (void)newSize;
#else
    if (newSize > oldSize)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(oldSize),
                    static_cast<off_t>(newSize - oldSize));
#endif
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

#ifndef __EMSCRIPTEN__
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
#endif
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
std::optional<AtomicWriteResult> writeOnce(const std::string& path, std::string_view bytes,
                                           SpecialFiles special)
{
    const Target target = resolveTarget(path);
    if (target.error != 0)
        return failed(Stage::Open, target.error);
    if (target.exists && S_ISDIR(target.st.st_mode))
        return failed(Stage::Open, EISDIR);

    const std::string dir = directoryOf(target.path);
    const std::string base = baseOf(target.path);
    const Descriptor dirFd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return failed(Stage::Open, errno);

    struct stat existing {};
    bool exists = true;
    if (::fstatat(dirFd.get(), base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failed(Stage::Open, errno);
        exists = false;
    }
    if (exists != target.exists || (exists && S_ISLNK(existing.st_mode)))
        return std::nullopt;

    Descriptor file;
    if (exists) {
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
        if (regular)
            file = ::openat(dirFd.get(), base.c_str(), O_RDWR | flags);
        if (!file && (!regular || errno == EACCES))
            file = ::openat(dirFd.get(), base.c_str(), O_WRONLY | flags);
        if (!file) {
            if (errno == ELOOP || errno == ENXIO)
                return std::nullopt;
            return failed(Stage::Open, errno);
        }
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0)
            return failed(Stage::Open, errno);
        if (!sameFile(opened, existing))
            return std::nullopt;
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
    }

    // A new file is made with the mode that the kernel gives it under the
    // umask (and the folder's default ACL); a replacement stays private
    // until it has the old file's group and mode.
    std::string temp;
    Descriptor out(makeTemporary(dirFd.get(), temporaryPrefix(base), exists ? 0600 : 0666, temp));
    if (!out) {
        const int error = errno;
        if (exists && cannotMakeTemporary(error))
            return writeInPlace(file.get(), bytes);
        return failed(Stage::Open, error);
    }
    const auto discard = [&] {
        out.close();
        ::unlinkat(dirFd.get(), temp.c_str(), 0);
    };

    int error = 0;
    if (exists) {
        // The group first: changing it may clear set-group-ID bits that the
        // mode below puts back.
        struct stat made {};
        if (::fstat(out.get(), &made) != 0 ||
            (made.st_gid != existing.st_gid &&
             ::fchown(out.get(), static_cast<uid_t>(-1), existing.st_gid) != 0)) {
            discard();
            return writeInPlace(file.get(), bytes);
        }
        if (::fchmod(out.get(), existing.st_mode & 07777) != 0)
            error = errno;
    }
    if (error == 0 && (!writeAll(out.get(), bytes) || ::fsync(out.get()) != 0))
        error = errno;
    if (const int closed = out.close(); error == 0)
        error = closed;
    if (error == 0 && ::renameat(dirFd.get(), temp.c_str(), dirFd.get(), base.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(dirFd.get(), temp.c_str(), 0);
        return failed(Stage::Write, error);
    }

    // Make the rename itself durable; a failure here loses nothing.
    const Descriptor dirData(::openat(dirFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirData)
        ::fsync(dirData.get());
    return AtomicWriteResult{};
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

#else // _WIN32

// Windows: the same rules over the wide Win32 file calls, with the same
// errno values. A disk file is replaced through a temporary file beside it,
// which takes the old file's attributes; its security is the folder's, as
// for any new file there. A file
// with further hard links, or in a folder where no temporary file can be
// made, is written in place; a device or pipe (NUL, COM1, a named pipe) is
// written directly, as a redirect would, or refused.

namespace {

using windows::errnoOf;

constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

AtomicWriteResult lastFailure(Stage stage)
{
    return failed(stage, errnoOf(::GetLastError()));
}

// The name `name` in the folder of `path`, with the folder spelt as the
// path spells it (a drive's root, a relative folder, none at all).
std::string beside(const std::string& path, const std::string& name)
{
    const auto end = path.find_last_of("/\\:");
    return end == std::string::npos ? name : path.substr(0, end + 1) + name;
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE; }
    // Closes now: false when the close failed, which may be the first news
    // of a failed write.
    bool close()
    {
        const HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || ::CloseHandle(h);
    }

private:
    HANDLE m_h;
};

HANDLE openExisting(const std::wstring& path, DWORD access, DWORD share)
{
    return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

bool writeAll(HANDLE h, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : DWORD(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_HANDLE_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool seekTo(HANDLE h, std::uint64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
}

bool readAll(HANDLE h, std::string& into, std::size_t count)
{
    into.resize(count);
    std::size_t got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!::ReadFile(h, into.data() + got, DWORD(count - got), &n, nullptr) || n == 0)
            return false;
        got += n;
    }
    return true;
}

// Overwrites a disk file's own contents, then cuts it to the new length, so
// that every link to it sees the new contents. The file is opened for us
// alone, so two writers take turns by one of them being refused. The room
// is asked for before the first byte changes, and what a failed write
// overwrote is put back; `damaged` tells when even that failed.
AtomicWriteResult writeInPlace(const std::wstring& path, std::string_view bytes)
{
    Handle file(openExisting(path, GENERIC_READ | GENERIC_WRITE, 0));
    if (!file)
        return lastFailure(Stage::Open);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        return lastFailure(Stage::Write);
    const auto oldSize = static_cast<std::size_t>(size.QuadPart);
    if (bytes.size() > oldSize) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes.size());
        // A file system that cannot reserve is written all the same.
        if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
                return failed(Stage::Write, errnoOf(error));
        }
    }
    std::string old;
    const bool haveOld = readAll(file.get(), old, std::min(oldSize, bytes.size()));

    if (seekTo(file.get(), 0) && writeAll(file.get(), bytes) && ::SetEndOfFile(file.get()) &&
        ::FlushFileBuffers(file.get()))
        return {};
    AtomicWriteResult result = lastFailure(Stage::Write);
    // What was overwritten is at most the old head; write it back whole.
    result.damaged = !(haveOld && seekTo(file.get(), 0) && writeAll(file.get(), old) &&
                       seekTo(file.get(), oldSize) && ::SetEndOfFile(file.get()) &&
                       ::FlushFileBuffers(file.get()));
    return result;
}

AtomicWriteResult writeDevice(const std::wstring& path, std::string_view bytes)
{
    Handle device(openExisting(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!device)
        return lastFailure(Stage::Open);
    if (!writeAll(device.get(), bytes))
        return lastFailure(Stage::Write);
    return device.close() ? AtomicWriteResult{} : lastFailure(Stage::Write);
}

// A new file of our own beside `path`; one left by a crash is passed over.
Handle makeTemporary(const std::string& path, std::wstring& name, DWORD& error)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::GetCurrentProcessId())};
    const std::string prefix = beside(path, temporaryPrefix(baseOf(path)));
    error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        std::string temp = prefix;
        for (int k = 0; k < 6; ++k)
            temp += Letters[random() % (sizeof Letters - 1)];
        if (!windows::widePath(temp, name)) {
            error = ERROR_INVALID_NAME;
            break;
        }
        const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return Handle(h);
        error = ::GetLastError();
    }
    return Handle();
}

// The volume and file index identify a file as device and inode do.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    std::wstring wide;
    if (!windows::widePath(path, wide))
        return false;
    const Handle h(::CreateFileW(wide.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h && ::GetFileInformationByHandle(h.get(), &info);
}

} // namespace

std::string errorText(int error)
{
    // The C library here words some of these differently, or not at all.
    switch (error) {
    case ENOENT:
        return "No such file or directory";
    case EACCES:
        return "Permission denied";
    case EISDIR:
        return "Is a directory";
    case ENOSPC:
        return "No space left on device";
    case ENAMETOOLONG:
        return "File name too long";
    case ENOTSUP:
        return "Operation not supported";
    case EIO:
        return "Input/output error";
    case EINVAL:
        return "Invalid argument";
    case EEXIST:
        return "File exists";
    case EAGAIN:
        return "Resource temporarily unavailable";
    case EBADF:
        return "Bad file descriptor";
    case EPIPE:
        return "Broken pipe";
    case EFBIG:
        return "File too large";
    default:
        return std::strerror(error);
    }
}

bool isSameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return identify(a, ia) && identify(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      SpecialFiles special)
{
    if (path.empty())
        return failed(Stage::Open, ENOENT);
    std::wstring wide;
    if (!windows::widePath(path, wide))
        return failed(Stage::Open, EINVAL);

    const DWORD oldAttributes = ::GetFileAttributesW(wide.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        if (oldAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failed(Stage::Open, EISDIR);
        // Refused as Windows refuses to open it for writing; said here so
        // that also a user whom the system lets past it (as wine lets root)
        // keeps the file.
        if (oldAttributes & FILE_ATTRIBUTE_READONLY)
            return failed(Stage::Open, EACCES);
    }

    // Opening for writing (never creating) tells what the name is, and
    // whether we may write it at all: a disk file, a device or pipe, or
    // nothing yet.
    bool exists = false;
    {
        Handle probe(openExisting(wide, GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
        if (!probe) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                return failed(Stage::Open, errnoOf(error));
        } else {
            exists = true;
            const DWORD type = ::GetFileType(probe.get());
            BY_HANDLE_FILE_INFORMATION info{};
            const bool linked = type == FILE_TYPE_DISK &&
                                ::GetFileInformationByHandle(probe.get(), &info) &&
                                info.nNumberOfLinks > 1;
            probe.close();
            if (type != FILE_TYPE_DISK) {
                if (special == SpecialFiles::Refuse)
                    return failed(Stage::Open, ENOTSUP);
                return writeDevice(wide, bytes);
            }
            // A new file would leave the other links with the old contents.
            if (linked)
                return writeInPlace(wide, bytes);
        }
    }

    std::wstring temp;
    DWORD error = 0;
    Handle out = makeTemporary(path, temp, error);
    if (!out) {
        if (exists && error == ERROR_ACCESS_DENIED)
            return writeInPlace(wide, bytes);
        return failed(Stage::Open, errnoOf(error));
    }
    bool written = writeAll(out.get(), bytes) && ::FlushFileBuffers(out.get());
    error = written ? 0 : ::GetLastError();
    if (!out.close() && written) {
        written = false;
        error = ::GetLastError();
    }
    // The new file takes the old one's attributes (hidden, system, archive)
    // and replaces it by a move. Not ReplaceFileW: where it fails, wine's
    // leaves a placeholder file of its own behind in the folder.
    if (written && exists && oldAttributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(temp.c_str(), oldAttributes & KeptAttributes);
    if (written && !::MoveFileExW(temp.c_str(), wide.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = ::GetLastError();
    }
    if (!written) {
        ::DeleteFileW(temp.c_str());
        return failed(Stage::Write, errnoOf(error));
    }
    return {};
}

#endif

} // namespace korvan
