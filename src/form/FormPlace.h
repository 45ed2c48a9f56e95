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

// The window's frame on its screen: of the size `frame` (the client area at
// the table's size, with the menu and the frame around it) at `place`,
// moved inside `available` as placeInside moves it; a frame larger than the
// area is cut to the area, and the client area then scrolls, so that every
// control stays in reach and the frame stays on the screen.
constexpr Rect frameInside(Point place, Size frame, Rect available)
{
    const Size fitted{std::min(frame.width, std::max(available.width, 0)),
                      std::min(frame.height, std::max(available.height, 0))};
    const Point at = placeInside(place, fitted, available);
    return {at.x, at.y, fitted.width, fitted.height};
}

// The width that a box needs for its caption to show whole in the title bar
// that the desktop draws around it: the caption, `textWidth` wide in the
// box's font made bold, an eighth more for a title font larger than the
// box's, and room for the window's icon and its three buttons, each about
// as wide as the bar is high (`lineHeight` and its margins), with a margin
// at either end.
constexpr int captionRoom(int textWidth, int lineHeight)
{
    const int button = lineHeight + 8;
    return textWidth + textWidth / 8 + 4 * button + 2 * 8;
}

} // namespace korvan::form
