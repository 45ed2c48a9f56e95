#pragma once

#include "form/Emblems.h"
#include "form/FormLayout.h"

#include <span>

namespace korvan::form {

// The unit's front panel as drawing steps, in the 620 x 170 frame of the
// text view's picture: the body with its two displays and ten knobs, and,
// with `withLines`, one cell per column of each label field on the glass and
// a line from each knob down to the field below the picture that names it
// (the text view); without them, five character blocks over the knobs of
// each display (the hex view).
std::span<const DrawStep> frontPanelSteps(bool withLines);

// One of the window's pictures as a front end draws it: `steps` in a frame
// of `frame` pixels, made `size` pixels (the frame scaled to fit) at the end.
struct PictureDrawing {
    Size size;
    Size frame;
    std::span<const DrawStep> steps;
};
// Every picture but Picture::None, whose drawing has no steps and no size.
PictureDrawing pictureDrawing(Picture picture);

} // namespace korvan::form
