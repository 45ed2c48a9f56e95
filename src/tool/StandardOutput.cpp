#include "tool/StandardOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "linefile/AtomicFile.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvan {

namespace {

// The errno of the first write to standard output that failed; 0 while none has.
int firstError = 0;
bool reported = false;

bool noteResult(bool ok)
{
    if (!ok && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
    return firstError == 0;
}

} // namespace

bool writeStandardOutput(std::string_view bytes)
{
    errno = 0;
    return noteResult(bytes.empty() ||
                      std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
}

bool printStandardOutput(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    errno = 0;
    const int written = std::vprintf(format, arguments);
    va_end(arguments);
    return noteResult(written >= 0);
}

bool finishStandardOutput()
{
    errno = 0;
    noteResult(std::fflush(stdout) == 0);
    // A write that bypassed us and failed leaves at least the stream's flag.
    if (std::ferror(stdout) && firstError == 0)
        firstError = EIO;
    if (firstError == 0)
        return true;
    if (!reported) {
        std::fprintf(stderr, "korvan-tool: cannot write standard output: %s\n",
                     errorText(firstError).c_str());
        reported = true;
    }
    return false;
}

#ifdef _WIN32

void holdStandardDescriptors()
{
    for (const int fd : {0, 1, 2}) {
        errno = 0;
        if (::_get_osfhandle(fd) != -1 || errno != EBADF)
            continue;
        const int held = ::_open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
        if (held != fd && held >= 0)
            ::_close(held);
    }
    // Bytes pass unchanged: a telegram holds 0x0A bytes that text mode
    // would turn into CR LF, and a line file read from standard input has
    // CRs that it would drop.
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
}

#else

void holdStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is `fd`: a lower one
        // that was closed has been taken by the round before.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held != fd && held >= 0)
            ::close(held);
    }
}

#endif

} // namespace korvan
