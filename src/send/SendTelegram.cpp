/*
 * Stores the active line before either builder reads the line table, then returns the hex run or
 * text telegram as a vector.
 */
#include "send/SendTelegram.h"

#include "lines/LineEditor.h"

namespace korvan {

std::vector<Byte> storeAndBuildTelegram(LineEditor& editor, bool hex)
{
    editor.StoreLine(hex, StoreMode::Ordinary);
    if (hex)
        return BuildHexTelegram(editor.lineTable(), editor.CurrentLine());
    const TextTelegram telegram = BuildTextTelegram(editor.lineTable().line(editor.CurrentLine()));
    return {telegram.begin(), telegram.end()};
}

} // namespace korvan
