#pragma once

#include "form/FormLayout.h"

#include <algorithm>

namespace korvan::form {

// Where the window goes on its screen: at `place` (the table's FormPlace,
// scaled as the window is), moved just far enough to lie inside `available`
// (the screen's area without task bars and panels) when it would not fit
// there; a window larger than the area keeps its top left corner in it, so
// that the caption and the menu stay in reach.
constexpr Point placeInside(Point place, Size window, Rect available)
{
    auto axis = [](int at, int length, int start, int room) {
        return std::max(start, std::min(at, start + room - length));
    };
    return {axis(place.x, window.width, available.x, available.width),
            axis(place.y, window.height, available.y, available.height)};
}

} // namespace korvan::form
