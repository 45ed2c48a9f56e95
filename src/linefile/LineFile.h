#pragma once

#include "linefile/AtomicFile.h"
#include "lines/TextLine.h"

#include <cstdio>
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
    // failed open, and nothing was read.
    int openError = 0;
    // The system's error number of a read that failed after the open (0 when
    // none did); `lines` then holds what was read before it.
    int readError = 0;
    std::vector<TextLine> lines;
};

LineFileReadResult ReadLineFile(const std::string& path);
// The same on a stream that is already open.
LineFileReadResult ReadLineStream(std::FILE* stream);

// The bytes that saving lines 1..count writes: each record, "/  (k)", CR LF.
std::string FormatLineFile(const LineTable& table, int count);

// Writes lines 1..count to `path` through WriteFileAtomically: in the
// ordinary case a failure leaves any file that was there as it was. A name
// that is not a regular file (a device, a FIFO) fails at the open with
// ENOTSUP and is left alone.
AtomicWriteResult WriteLineFile(const std::string& path, const LineTable& table, int count);

} // namespace korvan
