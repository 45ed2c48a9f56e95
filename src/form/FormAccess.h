#pragma once

#include "form/FormLayout.h"

#include <functional>
#include <string>

namespace korvan::form {

// What a screen reader says of a control: its name and its description,
// for every front end. The name is the one of the table below, or else the
// control's own text; the description is its hint from the layout, or else
// the one of the table, without blanks at either end. Empty when the control
// has neither.
std::string accessibleName(const ControlEntry& control);
std::string accessibleDescription(const ControlEntry& control);

// Whether `control`, shown itself, lies wholly beneath a sibling that is
// shown too and stacks above it, so that the user cannot see it: the ruler
// beneath the MDI client area, the label fields beneath the hex panel, the
// hex view's picture beneath the text view's, the banner beneath the help
// panel. A screen reader is not told of such a control. `isShown` says
// whether a control of the table is shown now (by its own state, not its
// parent's).
bool coveredFromView(const ControlEntry& control,
                     const std::function<bool(const ControlEntry&)>& isShown);

} // namespace korvan::form
