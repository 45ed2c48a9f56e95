#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The printf that <cstdio> gives: mingw's own takes the C99 formats (%zu).
#ifdef __MINGW_PRINTF_FORMAT
#define KORVAN_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KORVAN_PRINTF_FORMAT printf
#endif

namespace korvan {

// korvan-tool's standard output and error. Every command writes through
// here, so that a failure to write standard output (a full disk, a closed
// descriptor) is noticed whatever the command and said once, at the end, with
// its reason.
//
// Bytes pass as they are. Text is UTF-8 with "\n" line ends; on Windows it
// goes out with CR LF, and to a console as the characters it spells
// (WriteConsoleW), since a console shows bytes in its own code page;
// redirected, as UTF-8 bytes.

// Writes `bytes` unchanged (a telegram); false once standard output has failed.
bool writeStandardOutput(std::string_view bytes);
// Writes `text` as text; false once standard output has failed.
bool writeStandardText(std::string_view text);
// printf to standard output, as text; false once it has failed.
bool printStandardOutput(const char* format, ...)
    __attribute__((format(KORVAN_PRINTF_FORMAT, 1, 2)));
// printf to standard error, as text.
void printStandardError(const char* format, ...)
    __attribute__((format(KORVAN_PRINTF_FORMAT, 1, 2)));

// A file name as the tool prints it: control characters (C0, DEL and C1)
// and bytes that are not UTF-8 become \xNN, so that a name can neither split
// a line nor play a terminal's escape sequence; everything else, other
// scripts' letters included, passes as it is.
std::string printableName(std::string_view name);

// Flushes standard output. When anything written to it has failed, says
// "korvan-tool: cannot write standard output: REASON" on standard error
// (once) and returns false.
bool finishStandardOutput();

// Makes sure descriptors 0, 1 and 2 are open before the program opens
// anything else: a closed one would otherwise be handed to the next file we
// open, and the output meant for the terminal would land in it. A closed one
// gets /dev/null opened against its direction, so that using it still fails
// as a closed one does ("Bad file descriptor"). On Windows it also puts
// standard input and output in binary mode, so that bytes pass unchanged
// (text gets its CR LF here, not from the C library).
void holdStandardDescriptors();

} // namespace korvan
