#include "linefile/FileErrorReason.h"

#include "linefile/AtomicFile.h"

#ifdef _WIN32
#include "linefile/WindowsFiles.h"

#include <windows.h>
#endif

namespace korvan {

#ifdef _WIN32

std::string fileErrorReason(int error)
{
    const auto code = static_cast<DWORD>(error);
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
        return LockedByAnotherText;
    // Our own number for a folder where a file is wanted has no message of
    // the system's.
    if (code == windows::DirectoryNotSupported)
        return systemErrorText(error);
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    // One line, as the other editions give it: without the line end and
    // the full stop.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? systemErrorText(error) : windows::utf8Of(message);
}

#else

std::string fileErrorReason(int error)
{
    return errorText(error);
}

#endif

} // namespace korvan
