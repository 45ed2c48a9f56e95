#pragma once

#include <QImage>
#include <QRect>

namespace korvan {
class TextLine;
}

namespace korvan::ui {

// The window's four pictures, drawn here rather than loaded, each at its
// stored size and colour depth.

// The unit's front panel with a line from each of the ten knobs down to the
// label field below it: 620 x 170, 24-bit colour.
QImage textViewPicture();
// The same front panel without the lines: 585 x 155, 24-bit colour.
QImage hexViewPicture();
// The product logo: 80 x 70, 256-colour palette.
QImage productLogo();
// The maker's logo with its postal address: 510 x 70, 256-colour palette.
QImage makerBanner();

// Where label field `field` (0 for Lbl1 to 9 for Lbl10) stands on the
// displays of the text-view picture: one character cell per column.
QRect labelArea(int field);
// Draws the labels of `line` (columns 1 to 69) onto a text-view picture, as
// the unit shows them: each in its knob's place at its field's full width,
// a block for a character the display cannot show.
void drawLabelPreview(QImage& picture, const korvan::TextLine& line);

// Horizontal centre of each knob in the 620-wide front-panel drawing.
int knobCentre(int knob);

} // namespace korvan::ui
