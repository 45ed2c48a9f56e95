#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvan {

// How much a finding matters: an error makes the send or the load fail, a
// warning is something the editor drops or skips without a word, a note
// tells what may not be what the author meant.
enum class Severity { Error, Warning, Note };

// Line and column count from 1, in 64 bits: a file may hold more lines
// than an int counts.
struct Finding {
    std::int64_t line = 0;
    std::int64_t column = 0;
    Severity severity = Severity::Warning;
    std::string message;
};

struct LineFileCheck {
    // The system's error number when the file could not be read, else 0.
    int readError = 0;
    // In the order of their places in the file.
    std::vector<Finding> findings;
};

// Reads `path` (standard input for "-") as the editor's load does and reports what a load, a store
// or a send would skip, drop or refuse. Each hex run is judged as sent from its first line.
LineFileCheck checkLineFile(const std::string& path);
// The same on a stream that is already open.
LineFileCheck checkLineStream(std::FILE* stream);

// "FILE:LINE:COLUMN: error: message", as compilers write it.
std::string formatFinding(const std::string& file, const Finding& finding);

// "FILE: 1 error, 2 warnings, 0 notes".
std::string formatSummary(const std::string& file, const std::vector<Finding>& findings);

// The help of `korvan-tool check`: what it reports and why.
extern const char* const CheckHelp;

} // namespace korvan
