#pragma once

// Helpers of the Windows branches of the reader and the writer: names are
// UTF-8 in our code and UTF-16 in the wide Win32 calls, and the calls'
// errors are reported as the errno values that the POSIX branches give.

#ifdef _WIN32

#include <string>
#include <windows.h>

namespace korvan::windows {

// The UTF-16 form of a UTF-8 name; false when the name is not valid UTF-8
// (it could then name no file the user typed).
bool widePath(const std::string& utf8, std::wstring& wide);

// The errno value that a POSIX system gives in the same situation, so that
// both branches say the same; EIO for what has no counterpart.
int errnoOf(DWORD error);

} // namespace korvan::windows

#endif
