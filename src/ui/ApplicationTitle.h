#pragma once

#include "form/FormLayout.h"

#include <QString>

namespace korvan::ui {

// The application's title (see form::ApplicationTitle) as Qt shows it.
inline const QString ApplicationTitle = QString::fromUtf8(form::ApplicationTitle);

} // namespace korvan::ui
