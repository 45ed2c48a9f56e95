#include "linefile/AtomicFileShared.h"

#include <cerrno>

namespace korvan {

namespace atomicfile {

AtomicWriteResult failed(Stage stage, int error)
{
    return {stage, error != 0 ? error : EIO};
}

std::string temporaryPrefix(const std::string& base)
{
    constexpr std::size_t Kept = 32;
    std::size_t cut = base.size() <= Kept ? base.size() : Kept;
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return "." + base.substr(0, cut) + ".";
}

} // namespace atomicfile

std::string describeWriteFailure(const AtomicWriteResult& result)
{
    std::string text = errorText(result.error);
    if (result.damaged)
        text += " (the file is damaged: its old contents could not be put back)";
    return text;
}

} // namespace korvan
