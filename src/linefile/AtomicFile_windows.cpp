#include "linefile/AtomicFileShared.h"
#include "linefile/WindowsFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <random>
#include <string>

namespace korvan {

using atomicfile::failed;
using atomicfile::Stage;
using atomicfile::temporaryPrefix;

// Windows: the same rules over the wide Win32 file calls; errors are the
// numbers that GetLastError gives. A disk file is replaced through a temporary file beside it,
// which takes the old file's attributes; its security is the folder's, as
// for any new file there. A file
// with further hard links, or in a folder where no temporary file can be
// made, is written in place; a device or pipe (NUL, COM1, a named pipe) is
// written directly, as a redirect would, or refused.

namespace {

using windows::DirectoryNotSupported;

std::string baseOf(const std::string& path)
{
    // "C:name" names a file in the drive's current folder.
    return path.substr(path.find_last_of("/\\:") + 1); // npos + 1 == 0
}

constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

AtomicWriteResult lastFailure(Stage stage)
{
    return failed(stage, int(::GetLastError()));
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
    Handle(Handle&& other) noexcept : m_h(other.m_h) { other.m_h = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            close();
            m_h = other.m_h;
            other.m_h = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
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

Handle makeTemporary(const std::string& path, std::wstring& name, DWORD& error);

// The start of the names of the kept copies of the file `info`: its
// volume and file index, as device and inode on POSIX systems.
std::wstring keptCopyPrefix(const BY_HANDLE_FILE_INFORMATION& info)
{
    wchar_t prefix[64];
    std::swprintf(prefix, 64, L"%08lx-%08lx%08lx-", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow);
    return prefix;
}

std::wstring keptCopiesFolderWide()
{
    std::wstring wide;
    const std::string folder = keptCopiesFolder();
    return !folder.empty() && windows::widePath(folder, wide) ? wide : std::wstring();
}

// Keeps `old`, the contents of the file `info`, whole in keptCopiesFolder()
// under a name that says which file they belong to and what `fresh`, the
// new contents, will be; only a complete copy gets that name. 0, or the
// system's error, with `folder` set to where it was tried.
DWORD keepCopy(const BY_HANDLE_FILE_INFORMATION& info, std::string_view old, std::string_view fresh,
               const std::string& base, std::string& folder, std::wstring& kept)
{
    folder = keptCopiesFolder();
    const std::wstring dir = keptCopiesFolderWide();
    if (dir.empty()) {
        folder = "the cache folder (LOCALAPPDATA names none)";
        return ERROR_PATH_NOT_FOUND;
    }
    const std::wstring parent = dir.substr(0, dir.find_last_of(L'\\'));
    for (const std::wstring& part : {parent, dir}) {
        if (!::CreateDirectoryW(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return ::GetLastError();
    }
    std::wstring temp;
    DWORD error = 0;
    Handle out = makeTemporary(folder + "\\.copy", temp, error);
    if (!out)
        return error;
    if (!writeAll(out.get(), old) || !::FlushFileBuffers(out.get())) {
        error = ::GetLastError();
        out.close();
        ::DeleteFileW(temp.c_str());
        return error;
    }
    out.close();
    wchar_t fresher[64];
    std::swprintf(fresher, 64, L"%zu-%016llx-", fresh.size(),
                  static_cast<unsigned long long>(atomicfile::contentHash(fresh)));
    std::wstring name;
    windows::widePath(temporaryPrefix(base).substr(1), name);
    kept = dir + L"\\" + keptCopyPrefix(info) + fresher + name + temp.substr(temp.size() - 6);
    if (!::MoveFileExW(temp.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        kept.clear();
        return error;
    }
    return 0;
}

// Removes the kept copies of the file `info` once it holds contents that a
// write made whole.
void forgetKeptCopies(const BY_HANDLE_FILE_INFORMATION& info)
{
    const std::wstring dir = keptCopiesFolderWide();
    if (dir.empty())
        return;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW((dir + L"\\" + keptCopyPrefix(info) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        ::DeleteFileW((dir + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Overwrites a disk file's own contents, then cuts it to the new length, so
// that every link to it sees the new contents. The file is opened for us
// alone, so two writers take turns by one of them waiting (for at most
// LockWaitMs) for the other to close it. The room is asked for before the
// first byte changes, and the old contents are read whole first and kept
// in keptCopiesFolder() until the new ones are whole: a failed write puts
// every old byte back, a killed one leaves the copy, which the reader finds;
// `damaged` tells when even putting back failed. A file whose old contents
// cannot be read or kept is not written.
AtomicWriteResult writeInPlace(const std::wstring& path, const std::string& base,
                               std::string_view bytes)
{
    Handle file;
    for (int waited = 0;; waited += 20) {
        file = Handle(openExisting(path, GENERIC_READ | GENERIC_WRITE, 0));
        if (file)
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return failed(Stage::Open, int(error));
        if (waited >= LockWaitMs) {
            AtomicWriteResult result = failed(Stage::Open, int(error));
            result.reason = AtomicWriteResult::Reason::LockedByAnother;
            return result;
        }
        ::Sleep(20);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        return lastFailure(Stage::Open);
    const auto oldSize = static_cast<std::size_t>(size.QuadPart);
    std::string old;
    try {
        if (!readAll(file.get(), old, oldSize))
            return lastFailure(Stage::Open);
    } catch (const std::bad_alloc&) {
        return failed(Stage::Open, ERROR_NOT_ENOUGH_MEMORY);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return lastFailure(Stage::Open);
    std::wstring kept;
    std::string folder;
    if (const DWORD error = keepCopy(info, old, bytes, base, folder, kept)) {
        AtomicWriteResult result = failed(Stage::Open, int(error));
        result.reason = AtomicWriteResult::Reason::CannotKeepCopy;
        result.keptCopy = folder;
        return result;
    }
    const auto forget = [&] {
        ::DeleteFileW(kept.c_str());
        forgetKeptCopies(info);
    };
    if (bytes.size() > oldSize) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes.size());
        // A file system that cannot reserve is written all the same.
        if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
                forget();
                return failed(Stage::Write, int(error));
            }
        }
    }

    if (seekTo(file.get(), 0) && writeAll(file.get(), bytes) && ::SetEndOfFile(file.get()) &&
        ::FlushFileBuffers(file.get())) {
        forget();
        return {};
    }
    AtomicWriteResult result = lastFailure(Stage::Write);
    result.damaged =
        !(seekTo(file.get(), 0) && writeAll(file.get(), old) && seekTo(file.get(), oldSize) &&
          ::SetEndOfFile(file.get()) && ::FlushFileBuffers(file.get()));
    if (result.damaged)
        result.keptCopy = windows::utf8Of(kept);
    else
        forget();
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

std::string systemErrorText(int error)
{
    const auto code = static_cast<DWORD>(error);
    if (code == DirectoryNotSupported)
        return errorText(EISDIR);
    switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "Cannot allocate memory";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "The file is in use by another program";
    default:
        break;
    }
    const int same = windows::errnoOf(code);
    if (same != EIO || code == ERROR_IO_DEVICE || code == ERROR_READ_FAULT ||
        code == ERROR_WRITE_FAULT || code == ERROR_GEN_FAILURE)
        return errorText(same);
    return "Windows error " + std::to_string(error);
}

std::string keptCopiesFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return {};
    return windows::utf8Of(std::wstring(buffer, n)) + "\\korvan\\kept-copies";
}

namespace atomicfile {

namespace {

std::string damagedCopyOf(void* handle)
{
    const HANDLE h = handle;
    BY_HANDLE_FILE_INFORMATION info{};
    const std::wstring dir = keptCopiesFolderWide();
    if (dir.empty() || !::GetFileInformationByHandle(h, &info))
        return {};
    const std::wstring prefix = keptCopyPrefix(info);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((dir + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    std::string now;
    bool haveNow = false;
    std::string damaged;
    do {
        std::size_t newSize = 0;
        unsigned long long newHash = 0;
        if (std::swscanf(found.cFileName + prefix.size(), L"%zu-%16llx-", &newSize, &newHash) != 2)
            continue;
        if (!haveNow) {
            LARGE_INTEGER size{};
            haveNow = ::GetFileSizeEx(h, &size) && seekTo(h, 0) &&
                      readAll(h, now, static_cast<std::size_t>(size.QuadPart)) && seekTo(h, 0);
            if (!haveNow)
                break;
        }
        const std::wstring copyPath = dir + L"\\" + found.cFileName;
        Handle copy(openExisting(copyPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE));
        std::string old;
        LARGE_INTEGER copySize{};
        const bool sameAsCopy = copy && ::GetFileSizeEx(copy.get(), &copySize) &&
                                readAll(copy.get(), old, std::size_t(copySize.QuadPart)) &&
                                old == now;
        const bool isNew = now.size() == newSize && atomicfile::contentHash(now) == newHash;
        if (!sameAsCopy && !isNew) {
            damaged = windows::utf8Of(copyPath);
            break;
        }
        // The file holds its old or its new contents whole: the copy is
        // stale, and goes.
        copy.close();
        ::DeleteFileW(copyPath.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return damaged;
}

} // namespace

UnfinishedWrite keptCopyOfUnfinishedWrite(void* handle)
{
    UnfinishedWrite unfinished;
    unfinished.keptCopy = damagedCopyOf(handle);
    FILETIME written{};
    // 100 ns steps since 1601.
    if (!unfinished.keptCopy.empty() && ::GetFileTime(handle, nullptr, nullptr, &written)) {
        const auto steps = (std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        unfinished.interruptedAt = std::int64_t(steps / 10000000ULL) - 11644473600LL;
    }
    return unfinished;
}

} // namespace atomicfile

bool isStandardInputFile(const std::string& path)
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return in != nullptr && in != INVALID_HANDLE_VALUE && ::GetFileType(in) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(in, &ia) && identify(path, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

namespace {

// The identity of a standard stream that is a disk file.
bool identifyStandard(DWORD which, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(h, &info);
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

bool isStandardOutputFile(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return identifyStandard(STD_OUTPUT_HANDLE, ia) && identify(path, ib) && sameIdentity(ia, ib);
}

bool standardInputIsStandardOutput()
{
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return identifyStandard(STD_INPUT_HANDLE, ia) && identifyStandard(STD_OUTPUT_HANDLE, ib) &&
           sameIdentity(ia, ib);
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
        return failed(Stage::Open, ERROR_FILE_NOT_FOUND);
    std::wstring wide;
    if (!windows::widePath(path, wide))
        return failed(Stage::Open, ERROR_INVALID_NAME);

    const DWORD oldAttributes = ::GetFileAttributesW(wide.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        if (oldAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return failed(Stage::Open, DirectoryNotSupported);
        // Refused as Windows refuses to open it for writing; said here so
        // that also a user whom the system lets past it (as wine lets root)
        // keeps the file.
        if (oldAttributes & FILE_ATTRIBUTE_READONLY)
            return failed(Stage::Open, ERROR_ACCESS_DENIED);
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
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
                AtomicWriteResult result = failed(Stage::Open, int(error));
                result.reason = AtomicWriteResult::Reason::LockedByAnother;
                return result;
            }
            if (error != ERROR_FILE_NOT_FOUND)
                return failed(Stage::Open, int(error));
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
                    return failed(Stage::Open, ERROR_NOT_SUPPORTED);
                return writeDevice(wide, bytes);
            }
            // A new file would leave the other links with the old contents.
            if (linked)
                return writeInPlace(wide, baseOf(path), bytes);
        }
    }

    std::wstring temp;
    DWORD error = 0;
    Handle out = makeTemporary(path, temp, error);
    if (!out) {
        if (exists && error == ERROR_ACCESS_DENIED)
            return writeInPlace(wide, baseOf(path), bytes);
        return failed(Stage::Open, int(error));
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
        return failed(Stage::Write, int(error));
    }
    return {};
}

} // namespace korvan
