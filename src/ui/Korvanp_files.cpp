// Loading and saving line files from the window. Not wired in yet: both
// commands are bound to their buttons and menu items and do nothing.
#include "Korvanp.h"

namespace korvan::ui {

void TForm01::LoadTextFile() {}

void TForm01::SaveTextFile() {}

} // namespace korvan::ui
