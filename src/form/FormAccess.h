#pragma once

#include "form/FormLayout.h"

#include <string>

namespace korvan::form {

// What a screen reader says of a control: its name and its description,
// for every front end. The name is the one of the table below, or else the
// control's own text; the description is its hint from the layout, or else
// the one of the table. Empty when the control has neither.
std::string accessibleName(const ControlEntry& control);
std::string accessibleDescription(const ControlEntry& control);

} // namespace korvan::form
