#include "linefile/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvan {

namespace {

using Stage = AtomicWriteResult::Stage;

AtomicWriteResult failed(Stage stage, int error)
{
    return {stage, error != 0 ? error : EIO};
}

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

#ifndef _WIN32

namespace {

constexpr int MaxLinkDepth = 40;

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

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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

// What a shell redirect does: open the name as it is and write into it. A
// FIFO waits for its reader, as it does for the shell.
AtomicWriteResult writeSpecialFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(Stage::Open, errno);
    int error = writeAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? AtomicWriteResult{} : failed(Stage::Write, error);
}

// Overwrites the file's own blocks, then cuts it to the new length: the
// inode, and with it every link, the owner and the permissions, stays. A
// shorter or equal new content needs no new space on a full disk.
AtomicWriteResult writeInPlace(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(Stage::Open, errno);
    int error = 0;
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? AtomicWriteResult{} : failed(Stage::Write, error);
}

bool cannotMakeTemporary(int error)
{
    return error == EACCES || error == EPERM;
}

} // namespace

AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      SpecialFiles special)
{
    if (path.empty())
        return failed(Stage::Open, ENOENT);

    const Target target = resolveTarget(path);
    if (target.error != 0)
        return failed(Stage::Open, target.error);
    const struct stat& existing = target.st;
    if (target.exists) {
        if (S_ISDIR(existing.st_mode))
            return failed(Stage::Open, EISDIR);
        if (!S_ISREG(existing.st_mode)) {
            if (special == SpecialFiles::Refuse)
                return failed(Stage::Open, ENOTSUP);
            return writeSpecialFile(target.path, bytes);
        }
        if (::access(target.path.c_str(), W_OK) != 0)
            return failed(Stage::Open, errno);
        // A new inode would leave the other links with the old contents, or
        // belong to us rather than to the file's owner.
        if (existing.st_nlink > 1 || existing.st_uid != ::geteuid())
            return writeInPlace(target.path, bytes);
    }

    const std::string dir = directoryOf(target.path);
    std::string temp = dir + "/" + temporaryPrefix(baseOf(target.path)) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        if (target.exists && cannotMakeTemporary(error))
            return writeInPlace(target.path, bytes);
        return failed(Stage::Open, error);
    }

    if (target.exists) {
        // The group first: changing it may clear set-group-ID bits that the
        // mode below puts back.
        struct stat made {};
        if (::fstat(fd, &made) != 0 ||
            (made.st_gid != existing.st_gid &&
             ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0)) {
            ::close(fd);
            ::unlink(temp.c_str());
            return writeInPlace(target.path, bytes);
        }
    }
    const mode_t mode = target.exists ? (existing.st_mode & 07777) : modeForNewFile();
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return failed(Stage::Write, error);
    }

    // Make the rename itself durable; a failure here loses nothing.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

#else // _WIN32

// Windows: the same rules over the Win32 file calls, reporting errno values.
// ReplaceFile keeps the old file's attributes, security and owner; hard links,
// devices (NUL, COM1, pipes) and folders without room for a temporary file
// are written in place. Untested here: POSIX is the tested path.

namespace {

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

AtomicWriteResult lastFailure(Stage stage)
{
    return failed(stage, errnoOf(::GetLastError()));
}

// Writes through an open handle; TRUNCATE_EXISTING is refused by devices, so
// the length is cut afterwards, and only on a disk file.
AtomicWriteResult writeHandle(HANDLE h, std::string_view bytes, bool diskFile)
{
    AtomicWriteResult result;
    while (result.ok() && !bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr))
            result = lastFailure(Stage::Write);
        bytes.remove_prefix(written);
    }
    if (result.ok() && diskFile && (!::SetEndOfFile(h) || !::FlushFileBuffers(h)))
        result = lastFailure(Stage::Write);
    ::CloseHandle(h);
    return result;
}

AtomicWriteResult writeDirectly(const std::string& path, std::string_view bytes, bool diskFile)
{
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastFailure(Stage::Open);
    return writeHandle(h, bytes, diskFile);
}

// The volume and file index identify a file as device and inode do.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE h =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool known = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return known;
}

} // namespace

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

    // Opening for write (without creating) tells what the name is: a disk
    // file, a device or pipe, a folder, or nothing yet.
    bool exists = false;
    const HANDLE probe = ::CreateFileA(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return failed(Stage::Open, EISDIR);
        if (error != ERROR_FILE_NOT_FOUND)
            return failed(Stage::Open, errnoOf(error));
    } else {
        exists = true;
        const DWORD type = ::GetFileType(probe);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool linked = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(probe, &info) &&
                            info.nNumberOfLinks > 1;
        ::CloseHandle(probe);
        if (type != FILE_TYPE_DISK) {
            if (special == SpecialFiles::Refuse)
                return failed(Stage::Open, ENOTSUP);
            return writeDirectly(path, bytes, false);
        }
        if (linked)
            return writeDirectly(path, bytes, true);
    }

    // A name of our own beside the file; one left by a crash is passed over.
    const std::string prefix = directoryOf(path) + "\\" + temporaryPrefix(baseOf(path)) +
                               std::to_string(::GetCurrentProcessId()) + "-";
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int n = 0; n < 100 && h == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; ++n) {
        temp = prefix + std::to_string(n) + ".tmp";
        h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            error = ::GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (exists && error == ERROR_ACCESS_DENIED)
            return writeDirectly(path, bytes, true);
        return failed(Stage::Open, errnoOf(error));
    }
    AtomicWriteResult result = writeHandle(h, bytes, true);
    if (result.ok()) {
        const bool moved = exists
                               ? ::ReplaceFileA(path.c_str(), temp.c_str(), nullptr,
                                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!moved)
            result = lastFailure(Stage::Write);
    }
    if (!result.ok())
        ::DeleteFileA(temp.c_str());
    return result;
}

#endif

} // namespace korvan
