#include "midi/MidiMessages.h"

namespace korvan {

std::vector<MidiPiece> SplitMidiMessages(const std::uint8_t* data, std::size_t length)
{
    std::vector<MidiPiece> pieces;
    bool inSysEx = false;
    bool open = false; // a piece is being collected
    auto start = [&](std::size_t at) {
        pieces.push_back({at, 0});
        open = true;
    };
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        const bool realTime = b >= 0xF8;
        if (realTime && !inSysEx) {
            pieces.push_back({i, 1});
            open = false; // data bytes after it form a piece of their own
            continue;
        }
        if (b == 0xF7) {
            if (!open)
                start(i);
            ++pieces.back().length;
            open = false;
            inSysEx = false;
            continue;
        }
        if (b >= 0x80 && !realTime) {
            start(i);
            inSysEx = (b == 0xF0);
        } else if (!open) {
            start(i);
        }
        ++pieces.back().length;
    }
    return pieces;
}

} // namespace korvan
