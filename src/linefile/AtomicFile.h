#pragma once

#include <string>
#include <string_view>

namespace korvan {

struct AtomicWriteResult {
    enum class Stage { Done, Open, Write };
    Stage stage = Stage::Done;
    int error = 0; // errno of the failed step
    bool ok() const { return stage == Stage::Done; }
};

// Writes `bytes` beside `path` and renames it into place, so that readers see
// either the old file or the whole new one. An existing file keeps its
// permissions; a symbolic link is followed and its target replaced. A file
// that exists but may not be written fails at the open with EACCES.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace korvan
