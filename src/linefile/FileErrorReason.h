#pragma once

#include <string>

namespace korvan {

// Why a file could not be opened, read or written, for the line of its own
// under a box that names the error number: the system's own words for one of
// this module's error numbers (see AtomicWriteResult). On Windows the
// system's message for the code; elsewhere the C library's. A file that
// another program holds locked (on Windows a sharing or lock violation) is
// said in the words that the save's box uses for it.
std::string fileErrorReason(int error);

// What the boxes say of a file that another program holds locked.
inline constexpr const char* LockedByAnotherText = "another program holds the file locked";

} // namespace korvan
