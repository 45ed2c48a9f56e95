#pragma once

#include <QImage>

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

// Horizontal centre of each knob in the 620-wide front-panel drawing.
int knobCentre(int knob);

} // namespace korvan::ui
