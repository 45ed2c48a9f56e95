#pragma once

#include "form/FormLayout.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace korvan::ui {

// The window's layout table (form/FormLayout.h) in Qt's terms.
using form::ControlEntry;
using form::Focus;
using form::formControls;
using form::Kind;
using form::Look;
using form::Picture;
using form::tabOrder;

inline QRect qtRect(const form::Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

inline QColor qtColour(const form::Colour& c)
{
    return {c.red, c.green, c.blue};
}

inline const QPoint FormPlace{form::FormPlace.x, form::FormPlace.y};
inline const QSize FormClientSize{form::FormClientSize.width, form::FormClientSize.height};
inline const QColor Teal = qtColour(form::Teal);
inline const QColor HexFieldYellow = qtColour(form::HexFieldYellow);
inline const QColor NumberFieldSilver = qtColour(form::NumberFieldSilver);
inline const QColor HexPanelRed = qtColour(form::HexPanelRed);
inline const QColor DesktopColour = qtColour(form::DesktopColour);

// The font that `look` names, as Qt finds it on this system.
QFont lookQtFont(Look look);
QFont windowFont();

QStringList helpLines();
QStringList aboutLines();

} // namespace korvan::ui
