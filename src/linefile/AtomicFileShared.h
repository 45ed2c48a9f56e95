#pragma once

// What the POSIX and the Windows writer share; not for use outside the
// line file module.

#include "linefile/AtomicFile.h"

#include <string>

namespace korvan::atomicfile {

using Stage = AtomicWriteResult::Stage;

// A failure at `stage`; an error of 0 (a step that failed without saying
// why) is reported as an input/output error.
AtomicWriteResult failed(Stage stage, int error);

// The start of the temporary name for a file named `base`: short whatever
// the name of the file, so that a name of up to the longest the system
// takes still leaves room for it, and cut on a whole UTF-8 character.
std::string temporaryPrefix(const std::string& base);

} // namespace korvan::atomicfile
