#pragma once

// Helpers of the Windows branches of the reader and the writer: names are
// UTF-8 in our code and UTF-16 in the wide Win32 calls, and the calls'
// errors are the system's own numbers, worded as the POSIX branches word
// theirs.

#ifdef _WIN32

#include <string>
#include <windows.h>

namespace korvan::windows {

// The UTF-16 form of a UTF-8 name; false when the name is not valid UTF-8
// (it could then name no file the user typed).
bool widePath(const std::string& utf8, std::wstring& wide);

// The errno value that a POSIX system gives in the same situation, for
// wording the error as both editions word it; EIO for what has no
// counterpart.
int errnoOf(DWORD error);

// ERROR_DIRECTORY_NOT_SUPPORTED, which the headers here lack: what we give
// for a folder named where a file is wanted.
constexpr DWORD DirectoryNotSupported = 336;

} // namespace korvan::windows

#endif
