#pragma once

#include "form/FormLayout.h"
#include "lines/TextLine.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvan::form {

// The numbers of the front-panel pictures, in the 620 x 170 frame of the
// text view's picture, for every front end that draws them.

inline constexpr Size TextViewSize{620, 170};
inline constexpr Size HexViewSize{585, 155};
inline constexpr Size ProductLogoSize{80, 70};
inline constexpr Size MakerBannerSize{510, 70};

// One character cell of the displays.
inline constexpr int CellWidth = 6;
inline constexpr int CellHeight = 13;
inline constexpr int CellTop = 34;
// The glass of each display, which the labels never leave.
inline constexpr std::array<int, 2> GlassLeft{28, 336};
inline constexpr int GlassWidth = 256;

inline constexpr int KnobY = 90;
inline constexpr int KnobRadius = 13;
inline constexpr int BodyBottom = 122;

// Where the ten label fields stand below the picture, in the picture's own
// x coordinates (the picture sits 33 pixels right of the window's left edge).
inline constexpr std::array<int, 10> FieldCentres{15, 79, 143, 207, 267, 359, 423, 487, 551, 615};

// Horizontal centre of each knob: five under each display, centred on it.
constexpr int knobCentre(int knob)
{
    return (knob / 5 == 0 ? 48 : 356) + (knob % 5) * 54;
}

// Where label field `field` (0 for Lbl1 to 9 for Lbl10) stands on the
// displays: one character cell per column, over its knob but never off the
// glass.
constexpr Rect labelArea(int field)
{
    const int width = LabelFields.at(static_cast<std::size_t>(field)).width * CellWidth;
    const int glass = GlassLeft.at(static_cast<std::size_t>(field / 5));
    const int left =
        std::clamp(knobCentre(field) - width / 2, glass + 2, glass + GlassWidth - 2 - width);
    return {left, CellTop, width, CellHeight};
}

// The displays' inks: the characters of the label preview, a character
// whose look on the unit we cannot vouch for, and the faint cells that no
// character covers; each with its opacity over the glass, and the colour
// that a painter which does not blend puts in its place.
inline constexpr Colour DisplayInk{40, 60, 20};
inline constexpr Colour UncertainInk = DisplayInk;
inline constexpr std::uint8_t UncertainInkOpacity = 120;
inline constexpr Colour UncertainInkFlat{108, 138, 50};
inline constexpr Colour UnlitCell{70, 100, 30};
inline constexpr std::uint8_t UnlitCellOpacity = 110;
inline constexpr Colour UnlitCellFlat{122, 158, 60};

// How the label preview draws the byte of one column: a blank as nothing, a
// control byte (no character at all) as a full block, a character of plain
// ASCII in the display's ink, any other in a fainter ink, since which glyph
// the unit shows for a byte above 0x7F we do not know.
enum class PreviewCell { Blank, Block, Character, UncertainCharacter };
PreviewCell previewCell(unsigned char byte);

} // namespace korvan::form
