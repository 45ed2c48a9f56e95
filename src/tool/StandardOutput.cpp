#include "tool/StandardOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "linefile/AtomicFile.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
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

// The length of the UTF-8 sequence at the start of `text` that spells a
// character other than a control character; 0 when it spells none.
std::size_t printableSequence(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = lead == 0xC2 ? 0xA0 : 0x80; // C2 80 to C2 9F are the C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::string printableName(std::string_view name)
{
    std::string shown;
    while (!name.empty()) {
        std::size_t length = printableSequence(name);
        if (length > 0) {
            shown.append(name.substr(0, length));
        } else {
            // A C1 control is two bytes of UTF-8; both are shown.
            length = name.size() >= 2 && static_cast<unsigned char>(name[0]) == 0xC2 &&
                             static_cast<unsigned char>(name[1]) >= 0x80 &&
                             static_cast<unsigned char>(name[1]) <= 0x9F
                         ? 2
                         : 1;
            for (std::size_t i = 0; i < length; ++i) {
                char text[8];
                std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(name[i]));
                shown += text;
            }
        }
        name.remove_prefix(length);
    }
    return shown;
}

bool writeStandardOutput(std::string_view bytes)
{
    errno = 0;
    return noteResult(bytes.empty() ||
                      std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size());
}

namespace {

std::string formatted(const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(size));
    }
    va_end(again);
    return text;
}

#ifdef _WIN32

// The stream's console, when it is one.
HANDLE consoleOf(std::FILE* stream)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The characters of UTF-8 text, each "\n" as CR LF; a byte that is no UTF-8
// shows as U+FFFD.
std::wstring consoleCharacters(std::string_view text)
{
    std::wstring characters;
    if (text.empty())
        return characters;
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    characters.reserve(wide.size() + wide.size() / 16);
    for (const wchar_t c : wide) {
        if (c == L'\n')
            characters.push_back(L'\r');
        characters.push_back(c);
    }
    return characters;
}

bool writeConsole(HANDLE console, std::string_view text)
{
    const std::wstring characters = consoleCharacters(text);
    std::size_t done = 0;
    while (done < characters.size()) {
        // The console takes a bounded amount at a time.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, characters.data() + done, chunk, &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

#endif

} // namespace

bool writeStandardText(std::string_view text)
{
#ifdef _WIN32
    if (const HANDLE console = consoleOf(stdout)) {
        // What went to the stream before goes to the console first.
        std::fflush(stdout);
        if (!writeConsole(console, text)) {
            errno = EIO;
            return noteResult(false);
        }
        return noteResult(true);
    }
    // Standard output is binary: the line ends are made here.
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            lines.push_back('\r');
        lines.push_back(c);
    }
    return writeStandardOutput(lines);
#else
    return writeStandardOutput(text);
#endif
}

bool printStandardOutput(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    return writeStandardText(text);
}

void printStandardError(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
#ifdef _WIN32
    if (const HANDLE console = consoleOf(stderr)) {
        const std::string text = formatted(format, arguments);
        va_end(arguments);
        writeConsole(console, text);
        return;
    }
#endif
    // Standard error keeps the C library's text mode, which makes CR LF on
    // Windows.
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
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
        printStandardError("korvan-tool: cannot write standard output: %s\n",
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
