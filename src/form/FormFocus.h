#pragma once

#include "form/FormLayout.h"

namespace korvan::form {

// The frame around the control that has the keyboard focus, drawn by every
// front end on top of the window, so that the focus stands out on the teal
// client area, the panels and the yellow hex field alike: a bright outer
// ring and a dark line next to the control.
inline constexpr Colour FocusFrameOuter{255, 255, 0};
inline constexpr Colour FocusFrameInner{0, 0, 0};
inline constexpr int FocusFrameOuterWidth = 2; // pixels at 100 %
inline constexpr int FocusFrameInnerWidth = 1;
inline constexpr int FocusFrameWidth = FocusFrameOuterWidth + FocusFrameInnerWidth;

} // namespace korvan::form
