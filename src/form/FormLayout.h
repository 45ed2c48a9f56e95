#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::form {

// The main window's layout as data, for every front end: each control with its
// kind, parent, place, size, text, entry limit, look, focus behaviour,
// visibility at start and hint; the fonts and colours its looks name; the
// help panel's and the About box's texts. A window builds itself from these
// tables and from nothing else. Texts are UTF-8; places and sizes are pixels.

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

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct ControlEntry {
    const char* name;
    Kind kind;
    const char* parent; // nullptr: the window's client area
    Rect geometry;      // in the parent's client area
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
// Whether Tab may stop at the control in the text view or the hex view, as
// far as the tables say: it has a tab stop, and in the hex view it does not
// lie under the hex panel. Whether it is shown and enabled just now is the
// front end's to add.
bool tabStopInView(std::string_view name, bool hexView);
// The control that Tab (or Shift+Tab, `backwards`) moves the focus to from
// `current`, round tabOrder() past the controls that `usable` refuses; from
// a name not in the order (the window itself, a box) the first or the last
// usable one. nullptr when none is usable.
const char* nextInTabOrder(std::string_view current, bool backwards,
                           const std::function<bool(const char*)>& usable);

inline constexpr Point FormPlace{36, 236};
inline constexpr Size FormClientSize{792, 471};
// The colours that the looks above name.
inline constexpr Colour Teal{0, 128, 128};
inline constexpr Colour HexFieldYellow{255, 255, 0};
inline constexpr Colour NumberFieldSilver{192, 192, 192};
inline constexpr Colour HexPanelRed{255, 0, 0};
// Stands in for the system's desktop colour, which frames the product logo.
inline constexpr Colour DesktopColour{58, 110, 165};

// A font as a look names it: the families in the order wanted (the named
// font first, then look-alikes that free systems carry), whether a
// fixed-pitch one may stand in, its size in pixels and its weight.
struct FontSpec {
    std::span<const char* const> families;
    bool fixedPitch = false;
    int pixelSize = 0;
    bool bold = false;
};

FontSpec lookFont(Look look);

// How a look fills and frames its control, for every front end to play.
enum class Fill {
    Toolkit,    // the toolkit's own for that kind of control
    Underlying, // none of its own: what it stands on shows (its panel, the client area)
    ButtonFace, // the system's colour of a button's face
    Fixed,      // LookStyle::colour
};
enum class Bevel { None, Raised, Sunken };
struct LookStyle {
    Fill fill = Fill::Toolkit;
    Colour colour{};
    // Its text in black; otherwise in the toolkit's colour.
    bool blackText = false;
    Bevel bevel = Bevel::None;
};
LookStyle lookStyle(Look look);
FontSpec windowFont();

// Task-bar entry, the window's caption, the first line of the About box and
// the caption of the default error box. KORVAN_VERSION comes from the build.
inline constexpr const char* ApplicationTitle = "Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION;

// The 58 lines of the help panel.
std::vector<std::string> helpLines();
// The six lines of the About box.
std::vector<std::string> aboutLines();

} // namespace korvan::form
