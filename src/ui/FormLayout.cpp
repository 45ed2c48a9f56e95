#include "ui/FormLayout.h"

#include "ui/ApplicationTitle.h"

#include <array>

namespace korvan::ui {
namespace {

constexpr const char* AuthorLine = "Korvan editor team <korvan@ostrel-midi.example>";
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

const std::array<const char*, 18> TabOrder{
    "Button1", "Lbl1", "Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8", "Lbl9", "Lbl10",
    "Lbl11", "B_SendText", "B_SaveTextFile", "CHex", "Button2", "cmbOutput", "LblHex",
};
// clang-format on

QFont namedFont(QStringList families, QFont::StyleHint hint, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The named fonts first, then look-alikes that free systems carry.
const QStringList FixedPitch{QStringLiteral("Fixedsys"), QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
                             QStringLiteral("monospace")};
const QStringList CourierNew{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                             QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")};
const QStringList SystemFont{QStringLiteral("System"),
                             QStringLiteral("DejaVu Sans Condensed"),
                             QStringLiteral("Liberation Sans Narrow"),
                             QStringLiteral("DejaVu Sans"),
                             QStringLiteral("Liberation Sans"),
                             QStringLiteral("Arial"),
                             QStringLiteral("sans-serif")};
const QStringList Arial{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};

} // namespace

std::span<const ControlEntry> formControls()
{
    return Controls;
}

std::span<const char* const> tabOrder()
{
    return TabOrder;
}

QFont windowFont()
{
    return namedFont(SystemFont, QFont::SansSerif, 13, false);
}

QFont lookFont(Look look)
{
    switch (look) {
    case Look::LabelField:
    case Look::HexField:
    case Look::NumberField:
        return namedFont(FixedPitch, QFont::TypeWriter, 12, false);
    case Look::Heading:
        return namedFont(SystemFont, QFont::SansSerif, 13, true);
    case Look::PortList:
        return namedFont(Arial, QFont::SansSerif, 13, true);
    case Look::HelpText:
    case Look::Ruler:
        return namedFont(CourierNew, QFont::TypeWriter, 13, true);
    default:
        return windowFont();
    }
}

QStringList helpLines()
{
    // clang-format off
    return {
        QStringLiteral("*** Korvan Text Editor ***"),
        QString(),
        QStringLiteral("ABOUT THIS PROGRAM"),
        QString(),
        QStringLiteral("Korvan Text Editor is a tool to facilitate the maintenance of the text"),
        QStringLiteral("entries for the Ostrel KORVAN unit."),
        QStringLiteral("This Freeware program is provided as is. While we took great care writing it,"),
        QStringLiteral("its operation and all possible consequences are under the user's full"),
        QStringLiteral("responsibility."),
        QString(),
        QStringLiteral("HOW TO USE THIS EDITOR"),
        QStringLiteral(" - Each field of the data entry line can be edited, including the line number"),
        QStringLiteral("   field for direct line addressing."),
        QStringLiteral(" - A maximum of 100 lines is supported. If you enter a high line number it"),
        QStringLiteral("   will be corrected to show you the number of the highest non-empty line."),
        QStringLiteral(" - For navigation you may click the next field or hit TAB after editing."),
        QStringLiteral(" - For special purposes you may enter Hex data instead of plain text. It is up"),
        QStringLiteral("   to you to enter valid Hex data strings (i.e. SysEx starting with F0)."),
        QStringLiteral("   To define a text line as Hex, click the Hex checkbox. This corresponds with"),
        QStringLiteral("   a $ character in position 72 of the line when saved as text file."),
        QStringLiteral("   The data Bytes (written as two consecutive characters of 0 to 9, A to F"),
        QStringLiteral("   or a to f) may be entered with any number of blanks between the Bytes and"),
        QStringLiteral("   across several lines if necessary."),
        QStringLiteral("   The Bytes of a Hex run must form complete MIDI messages: a status Byte"),
        QStringLiteral("   with all its data Bytes, or a SysEx from F0 to F7. Otherwise nothing is"),
        QStringLiteral("   sent, and a message names the first Byte that breaks this rule."),
        QStringLiteral(" - The currently displayed ('active') line will be sent to the Ostrel KORVAN"),
        QStringLiteral("   by clicking 'Send to MIDI'."),
        QStringLiteral(" - If the active line is tagged as Hex it will be sent as first line, followed"),
        QStringLiteral("   by all lines with consecutive line numbers that also carry the Hex tag. In"),
        QStringLiteral("   this way you can set up long Hex telegrams across up to 100 lines of Hex"),
        QStringLiteral("   data."),
        QStringLiteral(" - Any mixture of text and Hex data is allowed inside a text file with up to"),
        QStringLiteral("   100 lines in total, allowing you the creation of multiple data sets."),
        QStringLiteral(" - You may save the data to a text file. When clicking 'Save to Text File' all"),
        QStringLiteral("   lines up to the last non-empty line will be transferred. The number of"),
        QStringLiteral("   transferred lines will be displayed in an info window while the active line"),
        QStringLiteral("   number remains unchanged."),
        QStringLiteral(" - When loading a text file the highest non-empty text line will be displayed"),
        QStringLiteral("   as active line."),
        QStringLiteral(" - If more than on MIDI output port is available in your system you may select"),
        QStringLiteral("   one for sending in the upper selection field."),
        QString(),
        QStringLiteral("----------------"),
        QStringLiteral("Revision History"),
        QStringLiteral("----------------"),
        QString(),
        QStringLiteral("V. 1.0a"),
        QStringLiteral("First Freeware release"),
        QStringLiteral("- Known problems: none"),
        QString(),
        QStringLiteral("----------------"),
        QString(),
        QStringLiteral("This tool is supposed to make the use of the Ostrel KORVAN as easy and"),
        QStringLiteral("comfortable as possible. So if you have any suggestions for further"),
        QStringLiteral("enhancement of the Korvan Text Editor please feel free to let us know."),
        QString(),
        QStringLiteral("Korvan editor team, korvan@ostrel-midi.example, December 2026"),
    };
    // clang-format on
}

QStringList aboutLines()
{
    return {ApplicationTitle,
            QString(),
            QStringLiteral("Programm written by"),
            QString::fromLatin1(AuthorLine),
            QString(),
            QString::fromLatin1(MakerLine)};
}

} // namespace korvan::ui
