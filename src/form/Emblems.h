#pragma once

#include "form/FormLayout.h"

#include <span>

namespace korvan::form {

// The product logo (Image3) and the maker's banner (Image1) as one list of
// drawing steps each, which every front end plays with its own painter
// (QPainter, GDI), in the pictures' own pixels from their top-left corner.
struct DrawStep {
    enum class Kind {
        Fill,   // `area` filled with `colour`, edge to edge
        Bar,    // a shape without an outline: `area` in `colour`
        Ring,   // the ellipse within `area`: outline `width` in `colour`, filled with `face`
        Stroke, // a line from `from` to `to`, `width` wide, round ends, in `colour`
        Text,   // `text` (UTF-8) in `area`, centred vertically, in `colour`, in the
                // pictures' font of `width` pixels (bold if `bold`)
    };
    enum class Align { Left, Centre };

    Kind kind;
    Rect area{};
    Colour colour{};
    int width = 0;
    Colour face{};
    Point from{};
    Point to{};
    const char* text = "";
    bool bold = false;
    Align align = Align::Left;
};

std::span<const DrawStep> productLogoSteps();
std::span<const DrawStep> makerBannerSteps();

} // namespace korvan::form
