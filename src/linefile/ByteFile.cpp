/*
 * Loads a whole file into memory with the system's own calls, in a Windows and a POSIX version
 * that run the same course. The output is emptied, the file opened, its kind asked of the open
 * handle, and blocks appended until a read gives zero bytes. A failure after the open is kept in a
 * local result, so that it still passes the close and the final clear.
 */
#include "linefile/ByteFile.h"

#ifdef _WIN32
#include "linefile/WindowsFiles.h"

#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvan {

#ifdef _WIN32

int readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::wstring wide;
    if (!windows::widePath(path, wide))
        return ERROR_INVALID_NAME;
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken before the attributes call, which may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        // A folder opens with "access denied": said as the folder it is.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return int(windows::DirectoryNotSupported);
        return int(error);
    }
    int result = 0;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        result = ERROR_NOT_SUPPORTED;
    } else {
        std::uint8_t buffer[65536];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
                result = int(::GetLastError());
                break;
            }
            if (got == 0)
                break;
            // Only the bytes got are appended: a file of 70000 bytes may come as 65536 and then
            // 4464.
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    ::CloseHandle(h);
    if (result != 0)
        bytes.clear();
    return result;
}

#else

int readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    // Emptied before the open, so that a refused open leaves no earlier contents either.
    bytes.clear();
    // O_NONBLOCK: a FIFO opens without waiting for a writer, and is then
    // refused as the file it is not.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    int result = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept at once, since the close below may change errno.
        result = errno;
    } else if (S_ISDIR(st.st_mode)) {
        result = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        result = EOPNOTSUPP;
    } else {
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                // A signal came before any byte was read, so the same read is tried again and
                // nothing is lost or doubled.
                if (errno == EINTR)
                    continue;
                result = errno;
                break;
            }
            if (got == 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    ::close(fd);
    if (result != 0)
        bytes.clear();
    return result;
}

#endif

} // namespace korvan
