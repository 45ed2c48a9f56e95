/*
 * Builds failure results and temporary names for the file writers, hashes contents and puts a
 * failure into words. A writer starts from failed, which leaves the reason at SystemError, and may
 * then set reason, damaged and keptCopy, which describeWriteFailure reads.
 */
#include "linefile/AtomicFileShared.h"

#include <cerrno>

namespace korvan {

namespace atomicfile {

AtomicWriteResult failed(Stage stage, int error)
{
#ifdef _WIN32
    // ERROR_IO_DEVICE: the system's "input/output error".
    constexpr int Unknown = 1117;
#else
    constexpr int Unknown = EIO;
#endif
    return {stage, error != 0 ? error : Unknown};
}

std::string temporaryPrefix(const std::string& base)
{
    constexpr std::size_t Kept = 32;
    std::size_t cut = base.size() <= Kept ? base.size() : Kept;
    // Steps back while the first byte left out continues a character. With 31 ASCII bytes and then
    // a two-byte character, byte 32 is its second half, so the cut moves from 32 to 31. A name of
    // up to 32 bytes is kept whole.
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    // Appended in place: the same text as `"." + base.substr(0, cut) + "."`,
    // whose inlined copies GCC 12 at -O3 takes for overlapping ones
    // (a false -Wrestrict inside std::string's operator+).
    std::string prefix;
    prefix.reserve(cut + 2);
    prefix += '.';
    prefix.append(base, 0, cut);
    prefix += '.';
    return prefix;
}

std::uint64_t contentHash(std::string_view bytes, std::uint64_t hash)
{
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7F from being sign-extended, which would flip the hash's
        // upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace atomicfile

std::string describeWriteFailure(const AtomicWriteResult& result)
{
    using Reason = AtomicWriteResult::Reason;
    std::string text;
    switch (result.reason) {
    case Reason::LockedByAnother:
        text = "another program holds the file locked";
        break;
    case Reason::NotAFile:
        text = "not a file that can be written";
        break;
    case Reason::CannotKeepCopy:
        text = "no copy of the old contents can be kept in " + result.keptCopy + ": " +
               systemErrorText(result.error) + "; nothing was written";
        break;
    case Reason::SystemError:
        text = systemErrorText(result.error);
        break;
    }
    // Here keptCopy names the copy itself, while for CannotKeepCopy it names the folders tried. It
    // is empty when the file could not be read and so had no copy.
    if (result.damaged) {
        text +=
            result.keptCopy.empty()
                ? " (the file is damaged: its old contents could not be put back)"
                : " (the file is damaged: its old contents are kept in " + result.keptCopy + ")";
    }
    return text;
}

} // namespace korvan
