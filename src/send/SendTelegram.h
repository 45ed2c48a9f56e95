#pragma once

#include "telegram/Telegram.h"

#include <vector>

namespace korvan {

class LineEditor;

// What the send command hands to the port: stores the active line in
// ordinary mode with the present Hex state, then builds the hex run from the
// active line when the hex view is in use, else the text telegram.
std::vector<Byte> storeAndBuildTelegram(LineEditor& editor, bool hex);

} // namespace korvan
