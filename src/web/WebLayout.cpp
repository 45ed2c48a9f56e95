#include "web/WebLayout.h"

#include "form/FormBinding.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FrontPanel.h"
#include "lines/TextLine.h"
#include "lines/Unicode.h"

#include <string_view>

namespace korvan::web {

namespace {

std::string looksJson()
{
    using form::Look;
    std::string json = "{";
    const Look looks[] = {Look::WindowFont, Look::LabelField, Look::HexField, Look::NumberField,
                          Look::Heading,    Look::PortList,   Look::HelpText, Look::Ruler};
    bool first = true;
    for (const Look look : looks) {
        const form::FontSpec font = form::lookFont(look);
        std::string families;
        for (const char* family : font.families)
            families += (families.empty() ? "" : ", ") + jsonQuoted(family);
        json += (first ? "" : ",") + jsonQuoted(std::to_string(static_cast<int>(look))) +
                ":{\"families\":[" + families +
                "],\"fixed\":" + (font.fixedPitch ? "true" : "false") +
                ",\"size\":" + std::to_string(font.pixelSize) +
                ",\"bold\":" + (font.bold ? "true" : "false") + "}";
        first = false;
    }
    auto colour = [](const form::Colour& c) {
        return "[" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
               std::to_string(c.blue) + "]";
    };
    json += ",\"teal\":" + colour(form::Teal) + ",\"yellow\":" + colour(form::HexFieldYellow) +
            ",\"silver\":" + colour(form::NumberFieldSilver) +
            ",\"red\":" + colour(form::HexPanelRed) +
            ",\"desktop\":" + colour(form::DesktopColour) + ",\"client\":[" +
            std::to_string(form::FormClientSize.width) + "," +
            std::to_string(form::FormClientSize.height) + "]}";
    return json;
}

std::string frontPanelJson()
{
    std::string areas;
    for (int field = 0; field < LabelCount; ++field) {
        const form::Rect r = form::labelArea(field);
        areas += (field ? "," : "") + std::string("[") + std::to_string(r.x) + "," +
                 std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                 std::to_string(r.height) + "]";
    }
    std::string knobs, fields;
    for (int knob = 0; knob < LabelCount; ++knob) {
        knobs += (knob ? "," : "") + std::to_string(form::knobCentre(knob));
        fields += (knob ? "," : "") +
                  std::to_string(form::FieldCentres.at(static_cast<std::size_t>(knob)));
    }
    return "{\"text\":[" + std::to_string(form::TextViewSize.width) + "," +
           std::to_string(form::TextViewSize.height) + "],\"hex\":[" +
           std::to_string(form::HexViewSize.width) + "," +
           std::to_string(form::HexViewSize.height) + "],\"logo\":[" +
           std::to_string(form::ProductLogoSize.width) + "," +
           std::to_string(form::ProductLogoSize.height) + "],\"banner\":[" +
           std::to_string(form::MakerBannerSize.width) + "," +
           std::to_string(form::MakerBannerSize.height) + "],\"cell\":[" +
           std::to_string(form::CellWidth) + "," + std::to_string(form::CellHeight) +
           "],\"glass\":[" + std::to_string(form::GlassLeft[0]) + "," +
           std::to_string(form::GlassLeft[1]) +
           "],\"glassWidth\":" + std::to_string(form::GlassWidth) +
           ",\"cellTop\":" + std::to_string(form::CellTop) +
           ",\"knobY\":" + std::to_string(form::KnobY) +
           ",\"knobRadius\":" + std::to_string(form::KnobRadius) +
           ",\"bodyBottom\":" + std::to_string(form::BodyBottom) + ",\"knobs\":[" + knobs +
           "],\"fields\":[" + fields + "],\"areas\":[" + areas + "]}";
}

std::string flag(bool set)
{
    return set ? "1" : "0";
}

} // namespace

std::string layoutScript()
{
    std::string controls;
    for (const form::ControlEntry& c : form::formControls()) {
        std::string text = c.text;
        if (std::string_view(c.name) == "Memo1") {
            for (const std::string& line : form::helpLines())
                text += line + '\n';
        }
        controls += std::string(controls.empty() ? "" : ",\n") + "[" + jsonQuoted(c.name) + "," +
                    std::to_string(static_cast<int>(c.kind)) + "," +
                    jsonQuoted(c.parent ? c.parent : "") + "," + std::to_string(c.geometry.x) +
                    "," + std::to_string(c.geometry.y) + "," + std::to_string(c.geometry.width) +
                    "," + std::to_string(c.geometry.height) + "," +
                    std::to_string(static_cast<int>(c.look)) + "," + jsonQuoted(text) + "," +
                    std::to_string(c.maxLength) + "," + std::to_string(static_cast<int>(c.focus)) +
                    "," + flag(c.shown) + "," + jsonQuoted(c.hint) + "," +
                    std::to_string(static_cast<int>(c.picture)) + "]";
    }
    std::string menu;
    for (const form::MenuEntry& item : form::MainMenu)
        menu += std::string(menu.empty() ? "" : ",\n") + "[" + jsonQuoted(item.name) + "," +
                jsonQuoted(item.caption) + "," + flag(item.submenu) + "," + flag(item.checkable) +
                "]";
    std::string bindings;
    for (const form::ControlBinding& b : form::controlBindings())
        bindings += std::string(bindings.empty() ? "" : ",\n") + "[" + jsonQuoted(b.name) + "," +
                    flag(b.feedsPreview) + "," + flag(b.windows1252Only) + "," +
                    flag(b.coveredByHexPanel) + "," + flag(b.pageDown != nullptr) + "," +
                    flag(b.pageUp != nullptr) + "," + jsonQuoted(b.key ? b.key : "") + "," +
                    flag(b.keyRuns != nullptr) + "]";
    std::string order;
    for (const char* name : form::tabOrder())
        order += (order.empty() ? "" : ",") + jsonQuoted(name);
    return "// Written when the site was built, from the window's layout and binding\n"
           "// tables; the page builds the window from it while the program loads.\n"
           "'use strict';\nKorvanPage.layout({\n\"looks\":" +
           looksJson() + ",\n\"panel\":" + frontPanelJson() + ",\n\"controls\":[\n" + controls +
           "],\n\"menu\":[\n" + menu + "],\n\"bindings\":[\n" + bindings + "],\n\"spin\":[" +
           std::to_string(form::SpinFirstRepeat.count()) + "," +
           std::to_string(form::SpinRepeatInterval.count()) + "],\n\"tabOrder\":[" + order +
           "]});\n";
}

} // namespace korvan::web
