#pragma once

#include "form/FormLayout.h"

#include <cstdint>
#include <span>

namespace korvan::form {

// An area in a picture's own pixels, which may fall between pixels (a
// painter that smooths edges blends them; GDI rounds the left and top edge
// and cuts the width and height to whole pixels).
struct Area {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The window's four pictures as lists of drawing steps, which every front
// end plays with its own painter (QPainter, GDI, the page's canvas), in the
// pictures' own pixels from their top-left corner, one step over the last.
struct DrawStep {
    enum class Kind {
        Fill,   // `area` filled with `colour`, edge to edge
        Bar,    // a shape without an outline: `area` in `colour` at `opacity`; a
                // painter that does not blend puts `flat` there instead
        Shade,  // `area` without an outline, shaded from `colour` at its top to
                // `face` at its bottom
        Box,    // the rectangle `area` with corners of `radius`: outline `width`
                // in `colour`, filled with `face`, or shaded from `face` at its
                // top to `lower` at its bottom if `shaded`
        Ring,   // the ellipse within `area`: outline `width` in `colour`, filled with `face`
        Dome,   // the ellipse within `area`, outline `width` in `colour`, lit from
                // `from` (the offset of the light from its centre): shaded over
                // DomeReach of its radius from the light, `light` there, `face`
                // DomeMiddle of the way and `lower` at the end and beyond; a
                // painter that does not shade fills it with `flat` and its
                // upper-left quarter with `flatLight`
        Stroke, // a line from `from` to `to`, `width` wide, round ends, in `colour`
        Bend,   // the same from `from` through `via` to `to`
        Text,   // `text` (UTF-8) in `area`, in `colour`, in the pictures' font
                // of `width` pixels (bold if `bold`), placed as `align` says
    };
    // Left and Centre centre the text vertically in `area`; TopLeft sets it
    // in the top-left corner.
    enum class Align { Left, Centre, TopLeft };

    Kind kind;
    Area area{};
    Colour colour{};
    double width = 0;
    Colour face{};
    Point from{};
    Point to{};
    const char* text = "";
    bool bold = false;
    Align align = Align::Left;
    std::uint8_t opacity = 255;
    Colour flat{};
    int radius = 0;
    bool shaded = false;
    Colour lower{};
    Point via{};
    Colour light{};
    Colour flatLight{};
};

// How far a dome's shading reaches from its light, in the dome's radii, and
// where on that way it passes its middle colour.
inline constexpr double DomeMiddle = 0.6;
inline constexpr double DomeReach = 1.6;

std::span<const DrawStep> productLogoSteps();
std::span<const DrawStep> makerBannerSteps();

} // namespace korvan::form
