#include "form/FrontPanel.h"

#include "lines/Windows1252.h"

namespace korvan::form {

PreviewCell previewCell(unsigned char byte)
{
    if (byte == ' ')
        return PreviewCell::Blank;
    const char32_t character = windows1252Character(byte);
    // The C0 controls, DEL, and the C1 controls that stand for the code
    // page's unassigned bytes.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0))
        return PreviewCell::Block;
    return byte < 0x80 ? PreviewCell::Character : PreviewCell::UncertainCharacter;
}

} // namespace korvan::form
