/*
 * Turns the window's tables into the text of a JavaScript module. layoutScript is the entry: it
 * writes a frozen object of names for five enumerations, then one default export with the looks,
 * front panel, controls, menu, bindings and tab order, built up as strings in the tables' own
 * order. The nameOf overloads give an enumerator the same spelling in those objects and in the
 * data, so that scripts can compare the two. Keys stand unquoted and lists may end in a comma, so
 * the result has to be loaded as JavaScript, not parsed as JSON.
 */
#include "web/WebLayout.h"

#include "form/FormAccess.h"
#include "form/FormBinding.h"
#include "form/FormIdentity.h"
#include "form/FormKeys.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FormView.h"
#include "form/FrontPanel.h"
#include "form/FrontPanelSteps.h"
#include "lines/TextLine.h"
#include "lines/Unicode.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace korvan::web {

namespace {

// The names of the tables' enumerations, as the page's scripts use them;
// each switch names every enumerator, so that a new one cannot be left out.
const char* nameOf(form::Kind kind)
{
    using form::Kind;
    switch (kind) {
    case Kind::Edit:
        return "Edit";
    case Kind::Button:
        return "Button";
    case Kind::CheckBox:
        return "CheckBox";
    case Kind::ComboBox:
        return "ComboBox";
    case Kind::Memo:
        return "Memo";
    case Kind::Panel:
        return "Panel";
    case Kind::Label:
        return "Label";
    case Kind::Image:
        return "Image";
    case Kind::SpinButton:
        return "SpinButton";
    case Kind::MdiClient:
        return "MdiClient";
    }
    // Reached by a value that is no enumerator. The switch has no default label, so that a
    // compiler which checks switches can point out a missing case. enumModule would write such a
    // value as a member without a name, which is not valid JavaScript.
    return "";
}

// These names are the keys of the fonts and styles in looksJson as well as the `look` of a
// control, so a control's look finds its font and style directly.
const char* nameOf(form::Look look)
{
    using form::Look;
    switch (look) {
    case Look::WindowFont:
        return "WindowFont";
    case Look::LabelField:
        return "LabelField";
    case Look::HexField:
        return "HexField";
    case Look::NumberField:
        return "NumberField";
    case Look::Heading:
        return "Heading";
    case Look::PortList:
        return "PortList";
    case Look::HelpText:
        return "HelpText";
    case Look::Ruler:
        return "Ruler";
    case Look::LogoPanel:
        return "LogoPanel";
    case Look::RaisedPanel:
        return "RaisedPanel";
    case Look::PicturePanel:
        return "PicturePanel";
    case Look::HexPanel:
        return "HexPanel";
    case Look::MdiClient:
        return "MdiClient";
    case Look::Picture:
        return "Picture";
    }
    return "";
}

const char* nameOf(form::Focus focus)
{
    using form::Focus;
    switch (focus) {
    case Focus::None:
        return "None";
    case Focus::Click:
        return "Click";
    case Focus::Tab:
        return "Tab";
    }
    return "";
}

// Also the keys under which picturesJson writes the drawings, so a control's `picture` leads
// straight to its steps.
const char* nameOf(form::Picture picture)
{
    using form::Picture;
    switch (picture) {
    case Picture::None:
        return "None";
    case Picture::TextView:
        return "TextView";
    case Picture::HexView:
        return "HexView";
    case Picture::ProductLogo:
        return "ProductLogo";
    case Picture::MakerBanner:
        return "MakerBanner";
    }
    return "";
}

const char* nameOf(form::Role role)
{
    using form::Role;
    switch (role) {
    case Role::None:
        return "None";
    case Role::Entry:
        return "Entry";
    case Role::PortList:
        return "PortList";
    case Role::HexBox:
        return "HexBox";
    case Role::Send:
        return "Send";
    case Role::HelpPanel:
        return "HelpPanel";
    case Role::HelpToggle:
        return "HelpToggle";
    }
    return "";
}

// What the behaviour uses the control or menu item of that name for.
const char* roleOf(const char* name)
{
    // Null for a name that has no identity; it then gets the role None, so the page finds a role
    // on every control and menu item.
    const form::Identity* identity = form::identityOf(name);
    return nameOf(identity ? identity->role : form::Role::None);
}

// `export const NAME = Object.freeze({A: 'A', ...});` for the enumerators
// from 0 to `last`.
template <typename Enum> std::string enumModule(const char* name, Enum last)
{
    std::string members;
    // `last` is included, so the enumerators must run from 0 without gaps and `last` must be the
    // highest. One added after it stays out of the page's object until the argument in
    // layoutScript moves too. With Focus::Tab the members are None, Click and Tab, each with its
    // own name as its value.
    for (int value = 0; value <= static_cast<int>(last); ++value) {
        const char* member = nameOf(static_cast<Enum>(value));
        // The separator goes before each member but the first, told by whether anything is written
        // yet. Making it a std::string first is what lets + join it, since two C strings cannot be
        // added. The lists below are joined in the same way.
        members += std::string(members.empty() ? "" : ", ") + member + ": " + jsonQuoted(member);
    }
    return std::string("export const ") + name + " = Object.freeze({" + members + "});\n";
}

std::string number(int value)
{
    return std::to_string(value);
}

std::string boolean(bool set)
{
    return set ? "true" : "false";
}

std::string pair(int first, int second)
{
    // 620 and 170 give `[620, 170]`: width before height for a size, x before y for a point.
    return "[" + number(first) + ", " + number(second) + "]";
}

// The result cannot stand alone: it begins with the value of `fonts` and ends inside the enclosing
// object. layoutScript writes `looks: {fonts: ` before it and the closing brace after it, so the
// two must be changed together.
std::string looksJson()
{
    using form::Look;
    std::string fonts;
    // Only these looks get a font entry, while the styles below cover them all. A script that asks
    // for the font of another look, such as LogoPanel, finds no entry, and a new look has one only
    // once it is listed here.
    const Look looks[] = {Look::WindowFont, Look::LabelField, Look::HexField, Look::NumberField,
                          Look::Heading,    Look::PortList,   Look::HelpText, Look::Ruler};
    for (const Look look : looks) {
        const form::FontSpec font = form::lookFont(look);
        std::string families;
        for (const char* family : font.families)
            families += (families.empty() ? "" : ", ") + jsonQuoted(family);
        fonts += std::string(fonts.empty() ? "" : ",\n    ") + nameOf(look) + ": {families: [" +
                 families + "], fixed: " + boolean(font.fixedPitch) +
                 ", size: " + number(font.pixelSize) + ", bold: " + boolean(font.bold) + "}";
    }
    auto colour = [](const form::Colour& c) {
        return "[" + number(c.red) + ", " + number(c.green) + ", " + number(c.blue) + "]";
    };
    // How each look fills and frames its control.
    std::string styles;
    // Picture must stay the last look: the loop counts up to it, as enumModule does for the
    // exported Look object.
    for (int i = 0; i <= static_cast<int>(Look::Picture); ++i) {
        const Look look = static_cast<Look>(i);
        const form::LookStyle style = form::lookStyle(look);
        // Any fill but the three named goes out as "toolkit", and below any bevel but raised and
        // sunken as "none"; a new value of either needs a branch here before the page can tell it
        // apart.
        const char* fill = style.fill == form::Fill::Fixed        ? "fixed"
                           : style.fill == form::Fill::ButtonFace ? "buttonFace"
                           : style.fill == form::Fill::Underlying ? "underlying"
                                                                  : "toolkit";
        const char* bevel = style.bevel == form::Bevel::Raised   ? "raised"
                            : style.bevel == form::Bevel::Sunken ? "sunken"
                                                                 : "none";
        styles += std::string(styles.empty() ? "" : ",\n    ") + nameOf(look) +
                  ": {fill: " + jsonQuoted(fill) + ", colour: " + colour(style.colour) +
                  ", blackText: " + boolean(style.blackText) + ", bevel: " + jsonQuoted(bevel) +
                  "}";
    }
    // The first brace closed here ends the fonts and the second the styles; the named colours and
    // the client size after them are their neighbours in `looks`, not styles.
    return "{\n    " + fonts + ",\n  },\n  styles: {\n    " + styles +
           ",\n  },\n  teal: " + colour(form::Teal) + ", yellow: " + colour(form::HexFieldYellow) +
           ", silver: " + colour(form::NumberFieldSilver) + ", red: " + colour(form::HexPanelRed) +
           ", desktop: " + colour(form::DesktopColour) +
           ",\n  client: " + pair(form::FormClientSize.width, form::FormClientSize.height);
}

// `value` in decimal, to well below a pixel's thousandth.
std::string decimal(double value)
{
    char text[32];
    // Twelve significant digits drop the noise of binary fractions: 0.1 + 0.2 is written as 0.3,
    // and 8.0 as plain 8. With sign, point and exponent the text stays well within the buffer. The
    // point follows the C locale's number format; under one with a decimal comma, a single number
    // would read as two list entries.
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

std::string colourJson(const form::Colour& c)
{
    return "[" + number(c.red) + ", " + number(c.green) + ", " + number(c.blue) + "]";
}

std::string pointJson(const form::Point& p)
{
    // Points go out as whole numbers, unlike a step's area and width, which pass through decimal
    // and keep their fractions.
    return pair(p.x, p.y);
}

// The kinds and alignments of drawing steps get no exported object from enumModule, so the page's
// drawing code has to use these spellings as plain strings.
const char* nameOf(form::DrawStep::Kind kind)
{
    using K = form::DrawStep::Kind;
    switch (kind) {
    case K::Fill:
        return "Fill";
    case K::Bar:
        return "Bar";
    case K::Shade:
        return "Shade";
    case K::Box:
        return "Box";
    case K::Ring:
        return "Ring";
    case K::Dome:
        return "Dome";
    case K::Stroke:
        return "Stroke";
    case K::Bend:
        return "Bend";
    case K::Text:
        return "Text";
    }
    return "";
}

const char* nameOf(form::DrawStep::Align align)
{
    using A = form::DrawStep::Align;
    switch (align) {
    case A::Left:
        return "Left";
    case A::Centre:
        return "Centre";
    case A::TopLeft:
        return "TopLeft";
    }
    return "";
}

// One drawing step with the fields its kind uses, by name.
std::string stepJson(const form::DrawStep& step)
{
    using K = form::DrawStep::Kind;
    // The parts that several kinds share are all built first, and the switch joins those its kind
    // uses. A part that is left out is missing from the page's object rather than zero: a Fill has
    // only `kind`, `area` and `colour`.
    const form::Area& a = step.area;
    const std::string area = "area: [" + decimal(a.x) + ", " + decimal(a.y) + ", " +
                             decimal(a.width) + ", " + decimal(a.height) + "]";
    const std::string colour = "colour: " + colourJson(step.colour);
    const std::string width = "width: " + decimal(step.width);
    const std::string face = "face: " + colourJson(step.face);
    const std::string line = "from: " + pointJson(step.from) + ", to: " + pointJson(step.to);
    std::string fields;
    switch (step.kind) {
    case K::Fill:
        fields = area + ", " + colour;
        break;
    case K::Bar:
        fields = area + ", " + colour + ", opacity: " + number(step.opacity);
        break;
    case K::Shade:
        fields = area + ", " + colour + ", " + face;
        break;
    case K::Box:
        fields = area + ", " + colour + ", " + width + ", " + face +
                 ", radius: " + number(step.radius) + ", shaded: " + boolean(step.shaded) +
                 ", lower: " + colourJson(step.lower);
        break;
    case K::Ring:
        fields = area + ", " + colour + ", " + width + ", " + face;
        break;
    case K::Dome:
        // `from` is a single point here, not the start of a line, so no `to` goes with it.
        fields = area + ", " + colour + ", " + width + ", " + face +
                 ", from: " + pointJson(step.from) + ", light: " + colourJson(step.light) +
                 ", lower: " + colourJson(step.lower);
        break;
    case K::Stroke:
        fields = colour + ", " + width + ", " + line;
        break;
    case K::Bend:
        fields = colour + ", " + width + ", " + line + ", via: " + pointJson(step.via);
        break;
    case K::Text:
        // A text step keeps its text size in `width`, which the page receives as `size`.
        fields = area + ", " + colour + ", size: " + decimal(step.width) +
                 ", text: " + jsonQuoted(step.text) + ", bold: " + boolean(step.bold) +
                 ", align: " + jsonQuoted(nameOf(step.align));
        break;
    }
    return "{kind: " + jsonQuoted(nameOf(step.kind)) + ", " + fields + "}";
}

// The four pictures' drawing steps, by the pictures' names.
std::string picturesJson()
{
    std::string pictures;
    // Starts at 1 to pass over Picture::None, which has no drawing. MakerBanner is included; a
    // picture added after it needs both this bound and the enumModule argument in layoutScript
    // moved.
    for (int value = 1; value <= static_cast<int>(form::Picture::MakerBanner); ++value) {
        const auto picture = static_cast<form::Picture>(value);
        const form::PictureDrawing drawing = form::pictureDrawing(picture);
        std::string steps;
        for (const form::DrawStep& step : drawing.steps)
            steps += "\n      " + stepJson(step) + ",";
        pictures += std::string("\n    ") + nameOf(picture) +
                    ": {size: " + pair(drawing.size.width, drawing.size.height) +
                    ", frame: " + pair(drawing.frame.width, drawing.frame.height) + ", steps: [" +
                    steps + "\n    ]},";
    }
    return "{" + pictures + "\n  }";
}

std::string frontPanelJson()
{
    std::string areas;
    // `areas`, `knobs` and `fields` are each LabelCount long and share one index, so entry 3 of
    // all three belongs to the same label.
    for (int field = 0; field < LabelCount; ++field) {
        const form::Rect r = form::labelArea(field);
        areas += (field ? ", " : "") + std::string("[") + number(r.x) + ", " + number(r.y) + ", " +
                 number(r.width) + ", " + number(r.height) + "]";
    }
    std::string knobs, fields;
    for (int knob = 0; knob < LabelCount; ++knob) {
        knobs += (knob ? ", " : "") + number(form::knobCentre(knob));
        // at() checks the index: if the table held fewer than LabelCount centres, it would throw
        // rather than read past the end.
        fields +=
            (knob ? ", " : "") + number(form::FieldCentres.at(static_cast<std::size_t>(knob)));
    }
    // The first four pairs and `cell` are a width and a height, but `glass` holds the two entries
    // of GlassLeft, with the one width for both in `glassWidth`.
    return "{\n  text: " + pair(form::TextViewSize.width, form::TextViewSize.height) +
           ", hex: " + pair(form::HexViewSize.width, form::HexViewSize.height) +
           ", logo: " + pair(form::ProductLogoSize.width, form::ProductLogoSize.height) +
           ", banner: " + pair(form::MakerBannerSize.width, form::MakerBannerSize.height) +
           ",\n  cell: " + pair(form::CellWidth, form::CellHeight) +
           ", glass: " + pair(form::GlassLeft[0], form::GlassLeft[1]) +
           ", glassWidth: " + number(form::GlassWidth) + ", cellTop: " + number(form::CellTop) +
           ", knobY: " + number(form::KnobY) + ", knobRadius: " + number(form::KnobRadius) +
           ", bodyBottom: " + number(form::BodyBottom) + ",\n  knobs: [" + knobs +
           "],\n  fields: [" + fields + "],\n  areas: [" + areas +
           "],\n  ink: " + colourJson(form::DisplayInk) +
           ", uncertainInk: " + colourJson(form::UncertainInk) +
           ", uncertainOpacity: " + number(form::UncertainInkOpacity) +
           ",\n  dome: {middle: " + decimal(form::DomeMiddle) +
           ", reach: " + decimal(form::DomeReach) + "},\n  pictures: " + picturesJson() + ",\n}";
}

// A key of the binding table as the page matches it against its keyboard
// events: the modifiers and the key's name as KeyboardEvent.key gives it;
// null for no key.
std::string chordJson(const char* text)
{
    using form::KeyName;
    // KeyboardEvent.key of the keys that have a name of their own.
    static constexpr std::pair<KeyName, const char*> Named[] = {
        {KeyName::Return, "Enter"},  {KeyName::PageDown, "PageDown"}, {KeyName::PageUp, "PageUp"},
        {KeyName::Escape, "Escape"}, {KeyName::Delete, "Delete"},     {KeyName::Insert, "Insert"},
    };
    // A binding without a key passes a null pointer, which is parsed as empty text; no name is
    // then found below and `null` is written.
    const form::KeyChord key = form::parseKey(text ? text : "");
    std::string name;
    if (key.name == KeyName::Character)
        name = std::string(1, key.character);
    else if (key.name == KeyName::Function)
        name = "F" + std::to_string(key.function);
    // Return has to become "Enter", the name browsers use. Character and Function are not in the
    // table, so a name set above, such as "F5" for function key 5, passes through the loop
    // unchanged.
    for (const auto& [named, event] : Named) {
        if (named == key.name)
            name = event;
    }
    // A key name that neither the branches nor the table know also ends as `null`, so a new
    // KeyName needs an entry above before the page can match it.
    if (name.empty())
        return "null";
    return "{ctrl: " + boolean(key.ctrl) + ", alt: " + boolean(key.alt) +
           ", shift: " + boolean(key.shift) + ", key: " + jsonQuoted(name) + "}";
}

} // namespace

std::string layoutScript()
{
    std::string controls;
    for (const form::ControlEntry& c : form::formControls()) {
        std::string text = c.text;
        // The help text comes from a table of its own and is added to whatever text the control
        // has. Each line ends in a newline, the last one included.
        if (std::string_view(c.name) == "Memo1") {
            for (const std::string& line : form::helpLines())
                text += line + '\n';
        }
        // A control without a parent gets an empty string as `parent`, so the field is a string
        // for all of them.
        controls +=
            "  {name: " + jsonQuoted(c.name) + ", kind: " + jsonQuoted(nameOf(c.kind)) +
            ", parent: " + jsonQuoted(c.parent ? c.parent : "") + ", x: " + number(c.geometry.x) +
            ", y: " + number(c.geometry.y) + ", width: " + number(c.geometry.width) +
            ", height: " + number(c.geometry.height) + ", look: " + jsonQuoted(nameOf(c.look)) +
            ", text: " + jsonQuoted(text) + ", maxLength: " + number(c.maxLength) +
            ", focus: " + jsonQuoted(nameOf(c.focus)) + ", shown: " + boolean(c.shown) +
            ", hint: " + jsonQuoted(c.hint) + ", picture: " + jsonQuoted(nameOf(c.picture)) +
            ", accessName: " + jsonQuoted(form::accessibleName(c)) +
            ", accessDescription: " + jsonQuoted(form::accessibleDescription(c)) +
            ", role: " + jsonQuoted(roleOf(c.name)) + "},\n";
    }
    std::string menu;
    for (const form::MenuEntry& item : form::mainMenu())
        menu += "  {name: " + jsonQuoted(item.name) + ", caption: " + jsonQuoted(item.caption) +
                ", submenu: " + boolean(item.submenu) + ", checkable: " + boolean(item.checkable) +
                ", role: " + jsonQuoted(roleOf(item.name)) + "},\n";
    std::string bindings;
    // pageDown, pageUp and keyRuns go out only as whether they are set; what they lead to in the
    // program stays there. The key is written twice: as the table spells it, and as the chord that
    // keyboard events are matched against.
    for (const form::ControlBinding& b : form::controlBindings())
        bindings += "  {name: " + jsonQuoted(b.name) + ", preview: " + boolean(b.feedsPreview) +
                    ", windows1252: " + boolean(b.windows1252Only) +
                    ", covered: " + boolean(b.coveredByHexPanel) +
                    ", pageDown: " + boolean(b.pageDown != nullptr) +
                    ", pageUp: " + boolean(b.pageUp != nullptr) +
                    ", key: " + jsonQuoted(b.key ? b.key : "") + ", chord: " + chordJson(b.key) +
                    ", keyRuns: " + boolean(b.keyRuns != nullptr) + "},\n";
    std::string order;
    std::string textStops;
    std::string hexStops;
    // One pass fills all three lists, so the stops of both views keep the full order. The flag
    // asks about the hex view when true and the text view when false; a name may be a stop in
    // both, in one or in neither.
    for (const char* name : form::tabOrder()) {
        order += (order.empty() ? "" : ", ") + jsonQuoted(name);
        if (form::tabStopInView(name, false))
            textStops += (textStops.empty() ? "" : ", ") + jsonQuoted(name);
        if (form::tabStopInView(name, true))
            hexStops += (hexStops.empty() ? "" : ", ") + jsonQuoted(name);
    }
    // The enumerators passed here are the last of their kinds and set how far each exported object
    // reaches. The rows of controls, menu and bindings each bring their own comma and line break,
    // so an empty table still leaves a valid empty list. The two spin times are the same counts
    // that SpinButton uses for its first delay and its interval.
    return "// Written when the site was built, from the window's layout, binding and\n"
           "// menu tables; the page builds the window from it while the program loads.\n" +
           enumModule("Kind", form::Kind::MdiClient) + enumModule("Look", form::Look::Picture) +
           enumModule("Focus", form::Focus::Tab) +
           enumModule("Picture", form::Picture::MakerBanner) +
           enumModule("Role", form::Role::HelpToggle) +
           "\nexport default {\ntitle: " + jsonQuoted(form::ApplicationTitle) +
           ",\nlooks: {fonts: " + looksJson() + "},\npanel: " + frontPanelJson() +
           ",\ncontrols: [\n" + controls + "],\nmenu: [\n" + menu + "],\nbindings: [\n" + bindings +
           "],\nspin: {first: " + number(static_cast<int>(form::SpinFirstRepeat.count())) +
           ", interval: " + number(static_cast<int>(form::SpinRepeatInterval.count())) +
           "},\ntabOrder: [" + order + "],\ntabStops: {text: [" + textStops + "], hex: [" +
           hexStops + "]},\n};\n";
}

} // namespace korvan::web
