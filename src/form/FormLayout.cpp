/*
 * Holds the main window as tables and answers what a front end asks of them: the controls, the way
 * Tab moves between them, the fill and font of each look, and the help and About texts. A control
 * row names a Look, which lookStyle() and lookFont() turn into colours and a font. formControls()
 * gives way to an installed table, while the tab order, looks and texts here are fixed. Nothing in
 * this code changes at run time except through the installed tables, which are asked for again at
 * each call.
 */
#include "form/FormLayout.h"

#include "form/FormBinding.h"
#include "form/FormIdentity.h"

#include <algorithm>
#include <array>

namespace korvan::form {
namespace {

// Used by aboutLines(). The last line of helpLines() spells out the contact on its own, so a
// change here does not reach the help panel.
constexpr const char* AuthorLine = "Korvan editor team <korvan@ostrel-midi.example>";
// Image1's hint in the table below repeats the web address as its own text; change both together.
constexpr const char* MakerLine = "for Ostrel-midi, www.ostrel-midi.example";

// clang-format off
const ControlEntry Controls[] = {
    // The column ruler lies on the frame's own surface, beneath the MDI
    // client area, and so is never seen.
    {.name = "Label2", .kind = Kind::Label, .parent = nullptr, .geometry = {64, 128, 632, 16}, .look = Look::Ruler,
     .text = "123456789012345678901234567890123456789012345678901234567890123456789012Comment"},
    {.name = "MdiClient", .kind = Kind::MdiClient, .parent = nullptr, .geometry = {0, 0, 792, 471}, .look = Look::MdiClient},

    {.name = "Lbl1",  .kind = Kind::Edit, .parent = nullptr, .geometry = {16, 280, 65, 23},  .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl2",  .kind = Kind::Edit, .parent = nullptr, .geometry = {80, 280, 65, 23},  .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl3",  .kind = Kind::Edit, .parent = nullptr, .geometry = {144, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl4",  .kind = Kind::Edit, .parent = nullptr, .geometry = {208, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl5",  .kind = Kind::Edit, .parent = nullptr, .geometry = {272, 280, 57, 23}, .look = Look::LabelField, .maxLength = 6, .focus = Focus::Tab},
    {.name = "Lbl6",  .kind = Kind::Edit, .parent = nullptr, .geometry = {360, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl7",  .kind = Kind::Edit, .parent = nullptr, .geometry = {424, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl8",  .kind = Kind::Edit, .parent = nullptr, .geometry = {488, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl9",  .kind = Kind::Edit, .parent = nullptr, .geometry = {552, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "Lbl10", .kind = Kind::Edit, .parent = nullptr, .geometry = {616, 280, 65, 23}, .look = Look::LabelField, .maxLength = 7, .focus = Focus::Tab},
    {.name = "LblZeile", .kind = Kind::Edit, .parent = nullptr, .geometry = {715, 280, 41, 23}, .look = Look::NumberField, .maxLength = 3, .focus = Focus::Click,
     .hint = "Line #"},
    {.name = "SpinButton1", .kind = Kind::SpinButton, .parent = nullptr, .geometry = {757, 281, 20, 22},
     .hint = "Change line #"},
    {.name = "Lbl11", .kind = Kind::Edit, .parent = nullptr, .geometry = {680, 280, 25, 23}, .look = Look::LabelField, .maxLength = 1, .focus = Focus::Tab,
     .shown = false},
    {.name = "Panel1", .kind = Kind::Panel, .parent = nullptr, .geometry = {680, 16, 97, 89}, .look = Look::LogoPanel},
    {.name = "Image3", .kind = Kind::Image, .parent = "Panel1", .geometry = {8, 8, 81, 81}, .look = Look::Picture,
     .hint = "Korvan Text Editor by the Korvan editor team for Ostrel-midi", .picture = Picture::ProductLogo},
    {.name = "Panel2", .kind = Kind::Panel, .parent = nullptr, .geometry = {128, 344, 529, 89}, .look = Look::RaisedPanel},
    {.name = "Image1", .kind = Kind::Image, .parent = "Panel2", .geometry = {8, 8, 513, 73}, .look = Look::Picture,
     .hint = "www.ostrel-midi.example", .picture = Picture::MakerBanner},
    {.name = "CHex", .kind = Kind::CheckBox, .parent = nullptr, .geometry = {680, 258, 49, 17}, .text = "Hex", .focus = Focus::Tab,
     .hint = "Toggle text or hex interpretation "},
    {.name = "PanelPanel", .kind = Kind::Panel, .parent = nullptr, .geometry = {41, 112, 608, 168}, .look = Look::PicturePanel},
    {.name = "Image_Hex", .kind = Kind::Image, .parent = "PanelPanel", .geometry = {-8, 0, 617, 169}, .look = Look::Picture,
     .picture = Picture::HexView},
    {.name = "Image_Text", .kind = Kind::Image, .parent = "PanelPanel", .geometry = {-8, 0, 617, 169}, .look = Look::Picture,
     .picture = Picture::TextView},
    {.name = "Button1", .kind = Kind::Button, .parent = nullptr, .geometry = {636, 128, 145, 33}, .text = "Load Text from File", .focus = Focus::Tab,
     .hint = "Load text lines from selectable file"},
    {.name = "B_SaveTextFile", .kind = Kind::Button, .parent = nullptr, .geometry = {636, 168, 145, 33}, .text = "Save to Text File", .focus = Focus::Tab,
     .hint = "Save all text lines to selectable text file"},
    {.name = "B_SendText", .kind = Kind::Button, .parent = nullptr, .geometry = {636, 216, 145, 33}, .text = "Send to MIDI", .focus = Focus::Tab,
     .hint = "Send the displayed text or hex data via MIDI"},
    {.name = "Button2", .kind = Kind::Button, .parent = nullptr, .geometry = {688, 368, 93, 33}, .text = "Exit", .focus = Focus::Tab,
     .hint = "Goodbye!"},
    {.name = "Memo1", .kind = Kind::Memo, .parent = nullptr, .geometry = {16, 312, 657, 153}, .look = Look::HelpText, .focus = Focus::Click,
     .shown = false},
    {.name = "pnlColumnHeading", .kind = Kind::Panel, .parent = nullptr, .geometry = {52, 24, 553, 57}, .look = Look::RaisedPanel},
    {.name = "Label4", .kind = Kind::Label, .parent = "pnlColumnHeading", .geometry = {16, 11, 105, 16}, .look = Look::Heading,
     .text = "MIDI Out Device"},
    {.name = "cmbOutput", .kind = Kind::ComboBox, .parent = "pnlColumnHeading", .geometry = {144, 8, 401, 24}, .look = Look::PortList,
     .focus = Focus::Tab},
    {.name = "Panel3", .kind = Kind::Panel, .parent = nullptr, .geometry = {40, 272, 569, 41}, .look = Look::HexPanel, .shown = false},
    {.name = "LblHex", .kind = Kind::Edit, .parent = "Panel3", .geometry = {8, 9, 553, 23}, .look = Look::HexField, .maxLength = 68,
     .focus = Focus::Tab, .shown = false},
};

// Names in the order Tab visits them, which differs from the stacking order of Controls: Button1
// comes first here but late there. The names are those of the rows with Focus::Tab, so a new tab
// stop needs both that value in its row and its name here. Keep the size in step with the list: a
// size too large would fill the end with null pointers, which the string_view comparisons below
// cannot take.
const std::array<const char*, 18> TabOrder{
    "Button1", "Lbl1", "Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8", "Lbl9", "Lbl10",
    "Lbl11", "B_SendText", "B_SaveTextFile", "CHex", "Button2", "cmbOutput", "LblHex",
};
// clang-format on

// The named fonts first, then look-alikes that free systems carry.
constexpr std::array<const char*, 5> FixedPitch{"Fixedsys", "DejaVu Sans Mono", "Liberation Mono",
                                                "Courier New", "monospace"};
// Shares its look-alikes with FixedPitch but puts its own named font first. Like the other lists
// it needs static storage, because FontSpec keeps only a span of it.
constexpr std::array<const char*, 4> CourierNew{"Courier New", "Liberation Mono",
                                                "DejaVu Sans Mono", "monospace"};
// The narrow look-alikes stand before the wider ones, since the controls have fixed pixel sizes:
// Label4 gives the 15 characters of its text 105 pixels, or 7 for each.
constexpr std::array<const char*, 7> SystemFont{
    "System",      "DejaVu Sans Condensed", "Liberation Sans Narrow",
    "DejaVu Sans", "Liberation Sans",       "Arial",
    "sans-serif"};
// Ends in a generic family name, as the other lists do, for systems that have none of the named
// fonts.
constexpr std::array<const char*, 4> Arial{"Arial", "Liberation Sans", "DejaVu Sans", "sans-serif"};

} // namespace

// An installed table replaces the program's own as a whole; rows are not merged. Whoever installs
// one to add a row must therefore supply the other rows too.
std::span<const ControlEntry> formControls()
{
    // A copy of the span only: the rows stay where the installer keeps them, and identities point
    // straight at them.
    const auto installed = installedFormTables().controls;
    return installed.empty() ? std::span<const ControlEntry>(Controls) : installed;
}

std::span<const char* const> tabOrder()
{
    return TabOrder;
}

// Answers from the tables alone, so the result for a name changes with the view but not with what
// the window is doing.
bool tabStopInView(std::string_view name, bool hexView)
{
    // Compares characters, since name is a string_view. LblZeile and Memo1 take the focus by a
    // click only and so end here with false in both views.
    if (std::find(std::begin(TabOrder), std::end(TabOrder), name) == std::end(TabOrder))
        return false;
    const ControlBinding* binding = bindingOf(name);
    // A control without a binding row counts as not covered and keeps its tab stop in the hex
    // view.
    return !(hexView && binding && binding->coveredByHexPanel);
}

// Walks the ring of names one step at a time and returns the first that `usable` accepts. The
// pointer returned is the one stored in TabOrder, so it stays valid for the whole run. `usable`
// must hold a function, as calling an empty std::function throws.
const char* nextInTabOrder(std::string_view current, bool backwards,
                           const std::function<bool(const char*)>& usable)
{
    const auto order = tabOrder();
    // Signed on purpose: going backwards, at - step falls below zero, which an unsigned type would
    // turn into a huge number.
    const std::ptrdiff_t count = std::ssize(order);
    std::ptrdiff_t at = std::find(order.begin(), order.end(), current) - order.begin();
    // find() gives count for a name that is not in the order. The start is then set one step
    // before the wanted end of the ring: from 17 forwards the first step reaches 0, Button1; from
    // 0 backwards it reaches 17, LblHex.
    if (at == count)
        at = backwards ? 0 : count - 1;
    // The bound includes count, so the last step comes back to the starting control. When that is
    // the only usable one, the focus stays on it instead of the search giving nullptr.
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // In C++ the remainder of a negative number is not positive, so count is added before the
        // second remainder. Backwards from 0 with step 1: -1 % 18 = -1, plus 18 is 17. Forwards
        // from 17: 18 % 18 = 0, plus 18 is 18, and the second remainder gives 0.
        const std::ptrdiff_t next = ((at + (backwards ? -step : step)) % count + count) % count;
        // From Lbl10 at 10, a refusal of Lbl11 at 11 leads on to B_SendText at 12.
        if (usable(order[static_cast<std::size_t>(next)]))
            return order[static_cast<std::size_t>(next)];
    }
    return nullptr;
}

FontSpec windowFont()
{
    // Positional: families, fixed pitch, pixel size, bold. Keep to the order of FontSpec's fields.
    return {SystemFont, false, 13, false};
}

// Each case names only what differs from LookStyle's defaults; a field left out means the
// toolkit's fill, the toolkit's text colour or no bevel. The colour has a meaning only together
// with Fill::Fixed.
LookStyle lookStyle(Look look)
{
    constexpr Colour White{255, 255, 255};
    // Every Look is listed and there is no default, so a compiler that checks switches over enums
    // can point out a new Look that was forgotten here.
    switch (look) {
    case Look::LabelField:
    case Look::HelpText:
        return {.fill = Fill::Fixed, .colour = White, .blackText = true};
    case Look::HexField:
        return {.fill = Fill::Fixed, .colour = HexFieldYellow, .blackText = true};
    case Look::NumberField:
        return {.fill = Fill::Fixed, .colour = NumberFieldSilver, .blackText = true};
    case Look::Heading:
    case Look::Ruler:
        // No colour of its own: Label4 shows the button face of pnlColumnHeading, the raised panel
        // it stands on.
        return {.fill = Fill::Underlying, .blackText = true};
    case Look::PortList:
        // Fill stays Toolkit, so the drop-down list keeps its native background and only the text
        // is set.
        return {.blackText = true};
    case Look::LogoPanel:
        // Seen as a frame around the logo: Image3 is 81 by 81 at (8, 8) in a panel of 97 by 89,
        // which leaves 8 pixels at the left, top and right and none at the bottom.
        return {.fill = Fill::Fixed, .colour = DesktopColour};
    case Look::RaisedPanel:
        return {.fill = Fill::ButtonFace, .bevel = Bevel::Raised};
    case Look::PicturePanel:
        // The pictures lie over the whole panel, from -8 to 609 across its width of 608 and from 0
        // to 169 down its height of 168. The teal shows only where a picture leaves it free, and
        // matches the client area around the panel.
        return {.fill = Fill::Fixed, .colour = Teal};
    case Look::HexPanel:
        // Forms a red border around the yellow LblHex: 8 pixels at each side (569 - 8 - 553) and 9
        // above and below (41 - 9 - 23).
        return {.fill = Fill::Fixed, .colour = HexPanelRed, .bevel = Bevel::Raised};
    case Look::MdiClient:
        return {.fill = Fill::Fixed, .colour = Teal, .bevel = Bevel::Sunken};
    case Look::WindowFont:
    case Look::Picture:
        break;
    }
    // Reached by the two looks without a style of their own, which take all the defaults.
    return {};
}

FontSpec lookFont(Look look)
{
    switch (look) {
    case Look::LabelField:
    case Look::HexField:
    case Look::NumberField:
        // LblHex must fit 68 characters, 34 Hex pairs, into 553 pixels, which leaves about 8.1 for
        // each; a larger size here may no longer fit.
        return {FixedPitch, true, 12, false};
    case Look::Heading:
        // The window font in bold; keep the two in step when changing the size.
        return {SystemFont, false, 13, true};
    case Look::PortList:
        return {Arial, false, 13, true};
    case Look::HelpText:
    case Look::Ruler:
        // Column figures need characters of equal width. The ruler's 72 digits and the 7 letters
        // after them come to 8 pixels each in its 632.
        return {CourierNew, true, 13, true};
    // Panels, pictures and plain controls end here. Unlike in lookStyle(), a new Look gets the
    // window font without any notice from the compiler.
    default:
        return windowFont();
    }
}

// One string is one line of the panel, wrapped by hand, and an empty string is a blank line. The
// columns under KEYS are lined up with blanks and rely on the fixed-pitch font of Look::HelpText.
// Limits and keys are written out as plain text, not taken from the tables, so a change to a
// shortcut, to the 100 lines or to the 34 pairs (LblHex's maxLength of 68, halved) needs an edit
// here as well.
std::vector<std::string> helpLines()
{
    // clang-format off
    return {
        "*** Korvan Text Editor ***",
        "",
        "ABOUT THIS PROGRAM",
        "",
        "Korvan Text Editor is a tool to facilitate the maintenance of the text",
        "entries for the Ostrel KORVAN unit.",
        "This Freeware program is provided as is. While we took great care writing it,",
        "its operation and all possible consequences are under the user's full",
        "responsibility.",
        "",
        "HOW TO USE THIS EDITOR",
        " - Each field of the data entry line can be edited, including the line number",
        "   field for direct line addressing.",
        " - A maximum of 100 lines is supported. A line number typed into its field",
        "   (decimal, or Hex after $, x or 0x) is taken with Return or when you leave",
        "   the field. It goes to that line, but to no line past the number of lines",
        "   the last load read or the last save wrote, and to line 1 for a number",
        "   below 1: before any load or save, every number goes to line 1. Page Down,",
        "   Page Up and the spin button reach every line up to 100.",
        " - For navigation you may click the next field or hit TAB after editing.",
        " - For special purposes you may enter Hex data instead of plain text. It is up",
        "   to you to enter valid Hex data strings (i.e. SysEx starting with F0).",
        "   To define a text line as Hex, click the Hex checkbox. This corresponds with",
        "   a $ character in position 72 of the line when saved as text file.",
        "   The data Bytes (written as two consecutive characters of 0 to 9, A to F",
        "   or a to f) may be entered with any number of blanks between the Bytes and",
        "   across several lines if necessary.",
        "   The Bytes of a Hex run must form complete MIDI messages: a status Byte",
        "   with all its data Bytes, or a SysEx from F0 to F7. Otherwise nothing is",
        "   sent, and a message names the first Byte that breaks this rule.",
        " - The currently displayed ('active') line will be sent to the Ostrel KORVAN",
        "   by clicking 'Send to MIDI'.",
        " - If the active line is tagged as Hex it will be sent as first line, followed",
        "   by all lines with consecutive line numbers that also carry the Hex tag. In",
        "   this way you can set up long Hex telegrams across up to 100 lines of Hex",
        "   data.",
        " - Any mixture of text and Hex data is allowed inside a text file with up to",
        "   100 lines in total, allowing you the creation of multiple data sets.",
        " - You may save the data to a text file. When clicking 'Save to Text File' all",
        "   lines up to the last non-empty line will be transferred. The number of",
        "   transferred lines will be displayed in an info window while the active line",
        "   number remains unchanged.",
        " - When loading a text file the highest non-empty text line will be displayed",
        "   as active line.",
        " - If more than on MIDI output port is available in your system you may select",
        "   one for sending in the upper selection field.",
        " - File > Import SysEx File reads a .syx file (raw MIDI bytes) into Hex lines",
        "   from the active line on: 34 pairs a line, runs of at most 1024 bytes split",
        "   between messages, a blank line between runs. It names the lines it would",
        "   replace first, and refuses a message over 1024 bytes or a file that does",
        "   not fit into the lines left, saying how much would.",
        " - File > Export as SysEx File writes what Send would send for the active",
        "   line, or for every line (each text line and each Hex run once) into one",
        "   file or one file per line (NAME-01.syx, NAME-02.syx ...).",
        "",
        "KEYS",
        " Page Down, Page Up  next, previous line (in any entry field)",
        " Ctrl+L             into the line number field: type a number and Return",
        " Ctrl+O             load a text file (File > Open)",
        " Ctrl+S             save into the file last loaded or saved; asks for a",
        "                    file name only when there is none yet",
        " Ctrl+Shift+S       save as: always asks for a file name",
        " Ctrl+Q             exit (File > Exit)",
        " Ctrl+Return        send the active line (MIDI > Send now)",
        " F1                 show or hide this help",
        "",
        "----------------",
        "Revision History",
        "----------------",
        "",
        "V. 1.0a",
        "First Freeware release",
        "- Known problems: none",
        "",
        "----------------",
        "",
        "This tool is supposed to make the use of the Ostrel KORVAN as easy and",
        "comfortable as possible. So if you have any suggestions for further",
        "enhancement of the Korvan Text Editor please feel free to let us know.",
        "",
        "Korvan editor team, korvan@ostrel-midi.example, December 2026",
    };
    // clang-format on
}

std::vector<std::string> aboutLines()
{
    // The title comes first and carries the version from the build, so the box needs no edit for a
    // new one. The two empty strings part the title, author and maker.
    return {ApplicationTitle, "", "Programm written by", AuthorLine, "", MakerLine};
}

} // namespace korvan::form
