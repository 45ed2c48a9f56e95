#pragma once

#include "form/FormKeys.h"

#include <QKeySequence>

namespace korvan::ui {

// A key of the window as Qt takes it; an empty sequence for KeyName::None.
QKeySequence keySequence(const form::KeyChord& key);

} // namespace korvan::ui
