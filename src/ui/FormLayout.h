#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <span>

namespace korvan::ui {

// The main window's layout as data: every control with its kind, parent,
// place, size, text, entry limit, look, focus behaviour, visibility at start
// and hint. The window builds itself from these tables and from nothing else.

enum class Kind {
    Edit,
    Button,
    CheckBox,
    ComboBox,
    Memo,
    Panel,
    Label,
    Image,
    SpinButton,
    MdiClient
};

enum class Look {
    WindowFont,   // the window's font, default colours
    LabelField,   // fixed-pitch 12, black on the window colour
    HexField,     // fixed-pitch 12, black on yellow
    NumberField,  // fixed-pitch 12, black on silver
    Heading,      // "System" bold 13, black on the panel colour
    PortList,     // "Arial" bold 13, black
    HelpText,     // "Courier New" bold 13, black on white
    Ruler,        // "Courier New" bold 13, black
    LogoPanel,    // no bevel, desktop colour
    RaisedPanel,  // raised bevel, button face
    PicturePanel, // no bevel, teal
    HexPanel,     // raised bevel, red
    MdiClient,    // sunken edge, the window's colour
    Picture,
};

enum class Focus {
    None,  // never takes the keyboard focus
    Click, // by a click only, no tab stop
    Tab,   // by Tab and by a click
};

enum class Picture { None, TextView, HexView, ProductLogo, MakerBanner };

struct ControlEntry {
    const char* name;
    Kind kind;
    const char* parent; // nullptr: the window's client area
    QRect geometry;     // in the parent's client area
    Look look = Look::WindowFont;
    const char* text = "";
    int maxLength = 0; // entry limit of an edit field
    Focus focus = Focus::None;
    bool shown = true;
    const char* hint = "";
    Picture picture = Picture::None;
};

// In stacking order, lowest first; a panel's children follow it and stack
// among themselves in the same way.
std::span<const ControlEntry> formControls();
// The tab order of the controls that have a tab stop.
std::span<const char* const> tabOrder();

inline constexpr QPoint FormPlace{36, 236};
inline constexpr QSize FormClientSize{792, 471};
// The colours that the looks above name.
inline const QColor Teal{0, 128, 128};
inline const QColor HexFieldYellow{255, 255, 0};
inline const QColor NumberFieldSilver{192, 192, 192};
inline const QColor HexPanelRed{255, 0, 0};
// Stands in for the system's desktop colour, which frames the product logo.
inline const QColor DesktopColour{58, 110, 165};

QFont lookFont(Look look);
QFont windowFont();

// The 58 lines of the help panel.
QStringList helpLines();
// The six lines of the About box.
QStringList aboutLines();

} // namespace korvan::ui
