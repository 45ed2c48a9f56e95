#pragma once

#include "linefile/AtomicFile.h"
#include "lines/TextLine.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korvan {

class LineTable;

// Reading: a line ends at CR, an LF right after the CR belongs to that line
// end, any other LF is an ordinary character; 0x1A or the physical end ends
// the file. Each line is cut or blank-filled to 72 columns as it is read, so
// memory stays bounded whatever the file holds. At most 100 lines are read.
struct LineFileReadResult {
    // 0 when the file was opened; otherwise the system's error number of the
    // failed open (errno; on Windows GetLastError's, 2 for a missing file, 5
    // for access denied), and nothing was read. Only a regular file is opened: a
    // folder is refused with EISDIR, a FIFO, device or socket with ENOTSUP,
    // without waiting for anyone to write to it.
    int openError = 0;
    // The system's error number of a read that failed after the open (0 when
    // none did); `lines` then holds what was read before it.
    int readError = 0;
    // Not empty when a write in place of the file was cut off (the writer
    // was killed) and the file, unchanged since, holds neither its old nor
    // its new contents whole: where the contents from before that write
    // are kept. `lines` are read all the same, as the file holds them.
    std::string damagedKeptCopy;
    // When that write was cut off, in seconds since 1970 (0 when unknown).
    std::int64_t interruptedAt = 0;
    std::vector<TextLine> lines;
};

// How long a read of a named line file waits for data before it gives up
// with ReadTimedOut: a "regular" file whose reads wait for something (a
// system file such as /proc/kmsg, a file system that does not answer) gives
// a clear error rather than holding the caller, and the window, for good.
constexpr int ReadWaitMs = 3000;
#ifdef _WIN32
constexpr int ReadTimedOut = 1460; // ERROR_TIMEOUT
#else
constexpr int ReadTimedOut = ETIMEDOUT;
#endif

LineFileReadResult readLineFile(const std::string& path);

// The words for a line file's open or read error: for ReadTimedOut what
// happened, otherwise the system's words (systemErrorText).
std::string lineFileErrorText(int error);

// What to say of a file whose write in place was cut off: that it is
// damaged, when the write was cut off (local time; left out when
// `interruptedAt` is 0), and where its old contents are kept.
std::string damagedFileText(const std::string& keptCopy, std::int64_t interruptedAt = 0);
// The same on a stream that is already open; a regular file behind it
// (standard input redirected from a file) is looked at for damage as
// readLineFile looks at the file it opens. A stream may wait as long as its
// writer takes (a pipe, a terminal): it has no ReadWaitMs.
LineFileReadResult readLineStream(std::FILE* stream);

// A place in a file as a load splits it into lines, both counted from 1; the
// column counts the line's bytes, also past column 72. Both are 64-bit: a
// file of CRs alone has as many lines as bytes.
struct FilePlace {
    std::int64_t line = 0;
    std::int64_t column = 0;
    friend bool operator==(const FilePlace&, const FilePlace&) = default;
};

// What a load passes over without a word, for checking a file before use.
struct LineFileSurvey {
    bool hasCR = false;
    // The first LF of each line read (lines 1..100) that does not follow a
    // CR: an ordinary character, so it does not end its line.
    std::vector<FilePlace> bareLineFeeds;
    // A 0x1A that ended the file while more bytes followed it.
    std::optional<FilePlace> endMark;
    // Lines after the 100th; a load never reads them.
    std::int64_t linesIgnored = 0;
    // What each line read (lines 1..100) holds past column 72, which a load
    // cuts off: its first `DroppedKept` bytes and how many there were.
    struct DroppedPart {
        std::int64_t line = 0;
        std::string start;
        std::int64_t length = 0;
    };
    static constexpr std::size_t DroppedKept = 80;
    std::vector<DroppedPart> droppedParts;
};

// Reads `path` exactly as readLineFile does (within ReadWaitMs), and reads on to the file's end
// (or its 0x1A) to fill `survey`.
LineFileReadResult surveyLineFile(const std::string& path, LineFileSurvey& survey);
// The same on a stream that is already open.
LineFileReadResult surveyLineStream(std::FILE* stream, LineFileSurvey& survey);

// The bytes that saving lines 1..count writes: each record, "/  (k)", CR LF.
std::string formatLineFile(const LineTable& table, int count);

// Writes lines 1..count to `path` through writeFileAtomically: in the
// ordinary case a failure leaves any file that was there as it was. A name
// that is not a regular file (a device, a FIFO) fails at the open with
// ENOTSUP and is left alone.
AtomicWriteResult writeLineFile(const std::string& path, const LineTable& table, int count);

// The number that the desktop editions show for the system error `error`
// (an errno value of this platform). The same number there; the web build's
// C library numbers its errors differently (a missing file is 44, not 2), so
// its boxes would otherwise name other numbers for the same failure.
int desktopErrorNumber(int error);

} // namespace korvan
