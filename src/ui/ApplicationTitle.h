#pragma once

#include <QString>

namespace korvan::ui {

// Task-bar entry, the window's caption, the first line of the About box and
// the caption of the default error box. KORVAN_VERSION comes from the build.
inline const QString ApplicationTitle =
    QStringLiteral("Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION);

} // namespace korvan::ui
