#pragma once

#include <string>

namespace korvan::web {

// The script (layout.js) that gives the page the window's layout from the
// form's tables: the looks, the front panel's measures, every control and
// menu item, the bindings' flags and keys, the spin button's timings and the tab
// order. Written when the site is built, so that the page builds the window
// while the program is still loading.
std::string layoutScript();

} // namespace korvan::web
