#pragma once

#include "form/FormLayout.h"

#include <windows.h>

#include <array>
#include <string>

namespace korvan {
class TextLine;
}

namespace korvan::win32 {

// The window's four pictures played with GDI from their drawing steps
// (form/FrontPanelSteps.h): into a 24-bit bitmap of the picture's own size, which
// the caller owns (DeleteObject).
HBITMAP drawPicture(form::Picture picture);
form::Size pictureSize(form::Picture picture);

// Draws the labels of `line` (columns 1 to 69) over a text-view picture in
// `dc`, as the unit shows them: each in its knob's place at its field's full
// width, a block for a control byte, and a byte above 0x7F as its
// Windows-1252 character in a fainter ink, since the unit's own glyph for it
// is not known.
void drawLabelPreview(HDC dc, const TextLine& line);

} // namespace korvan::win32
