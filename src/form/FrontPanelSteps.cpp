/*
 * Turns each of the window's pictures into a list of drawing steps with a size and a frame, so
 * that a front end only has to know how to paint single steps. pictureDrawing picks the list; for
 * the two front-panel pictures frontPanelSteps hands out one of two lists that frontPanel builds
 * from the numbers in FrontPanel.h. The order within a list matters, since later steps lie over
 * earlier ones: the background first, then the body, the glass and its cells, and the knobs. The
 * panel's spans point into lists that live until the program ends, so callers do not own them.
 */
#include "form/FrontPanelSteps.h"

#include "form/FrontPanel.h"
#include "lines/TextLine.h"

#include <vector>

namespace korvan::form {
namespace {

using K = DrawStep::Kind;

constexpr Colour Yellow{255, 255, 0};
constexpr Colour White{255, 255, 255};

// The knobs' numbers, as the steps' texts.
constexpr const char* KnobNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

void addDisplay(std::vector<DrawStep>& steps, Area area, const char* caption)
{
    steps.push_back({.kind = K::Box,
                     .area = area,
                     .colour = {15, 15, 15},
                     .width = 2,
                     .face = {25, 25, 28},
                     .radius = 4});
    // The glass lies 6 inside the housing on every side. This must agree with GlassLeft and
    // GlassWidth, by which the cells are placed: 22 + 6 = 28 and 330 + 6 = 336, each 268 - 12 =
    // 256 wide.
    const Area glass{area.x + 6, area.y + 6, area.width - 12, area.height - 12};
    steps.push_back(
        {.kind = K::Shade, .area = glass, .colour = {178, 214, 96}, .face = {132, 176, 58}});
    steps.push_back({.kind = K::Text,
                     .area = {glass.x + 4, glass.y + 1, glass.width - 8, glass.height - 1},
                     .colour = DisplayInk,
                     .width = 10,
                     .text = caption,
                     .bold = true,
                     .align = DrawStep::Align::TopLeft});
}

DrawStep unlitCell(Area area)
{
    return {.kind = K::Bar,
            .area = area,
            .colour = UnlitCell,
            .opacity = UnlitCellOpacity,
            .flat = UnlitCellFlat};
}

std::vector<DrawStep> frontPanel(bool withLines)
{
    std::vector<DrawStep> steps;
    steps.push_back({.kind = K::Fill,
                     .area = {0, 0, double(TextViewSize.width), double(TextViewSize.height)},
                     .colour = Teal});
    steps.push_back({.kind = K::Box,
                     .area = {12, 4, 598, BodyBottom - 4},
                     .colour = {20, 20, 24},
                     .width = 2,
                     .face = {92, 94, 102},
                     .radius = 8,
                     .shaded = true,
                     .lower = {48, 50, 56}});
    addDisplay(steps, {22, 12, 268, 46}, "KNOBS 1-5");
    addDisplay(steps, {330, 12, 268, 46}, "KNOBS 6-10");
    if (withLines) {
        // One cell per column of each label field, so that a label's
        // trailing blanks show.
        for (int field = 0; field < LabelCount; ++field) {
            const Rect area = labelArea(field);
            // The area's width is a whole number of CellWidth, so this makes exactly one step per
            // column. Each cell is 5 wide and starts half a pixel in, which leaves a gap of one
            // pixel between neighbours.
            for (int x = area.x; x < area.x + area.width; x += CellWidth)
                steps.push_back(
                    unlitCell({x + 0.5, double(area.y), CellWidth - 1.0, double(CellHeight)}));
        }
    } else {
        // Five character blocks above the knobs of each display.
        for (const int left : GlassLeft) {
            // Divided as a double, since integers would lose the fraction of 256 / 5 = 51.2. Each
            // block is 41.2 wide with 5 free on either side, so the first on the left glass runs
            // from 33 to 74.2.
            const double slot = GlassWidth / 5.0;
            for (int i = 0; i < 5; ++i)
                steps.push_back(unlitCell({left + i * slot + 5, 36, slot - 10, 9}));
        }
    }
    for (int knob = 0; knob < LabelCount; ++knob)
        steps.push_back({.kind = K::Text,
                         .area = {knobCentre(knob) - 12.0, double(KnobY + KnobRadius + 2), 24, 11},
                         .colour = {220, 220, 225},
                         .width = 9,
                         .text = KnobNumbers[knob],
                         .bold = true,
                         .align = DrawStep::Align::Centre});
    for (int knob = 0; knob < LabelCount; ++knob) {
        const int x = knobCentre(knob);
        steps.push_back({.kind = K::Dome,
                         .area = {double(x - KnobRadius), double(KnobY - KnobRadius),
                                  2.0 * KnobRadius, 2.0 * KnobRadius},
                         .colour = {20, 20, 20},
                         .width = 1.5,
                         .face = {120, 120, 125},
                         .from = {-4, -4},
                         .flat = {70, 70, 76},
                         .lower = {40, 40, 45},
                         .light = {235, 235, 235},
                         .flatLight = {150, 150, 155}});
        // The pointer, set at about ten o'clock.
        steps.push_back({.kind = K::Stroke,
                         .colour = White,
                         .width = 2,
                         .from = {x, KnobY},
                         .to = {x - 7, KnobY - 8}});
    }
    // Centred on x = 310, midway between the displays, which end at 290 and start at 330.
    steps.push_back({.kind = K::Text,
                     .area = {296, 64, 28, 14},
                     .colour = {235, 235, 240},
                     .width = 11,
                     .text = "K",
                     .bold = true,
                     .align = DrawStep::Align::Centre});
    if (withLines) {
        // From each knob down to the field that names it.
        for (int knob = 0; knob < LabelCount; ++knob) {
            const int x = knobCentre(knob);
            // The line starts at y = 117, just under the box of the knob's number, which ends at
            // 116, and finishes on the picture's last row, 169. For knob 0 it runs from (48, 117)
            // to (15, 169), with (48, 132) as its via point.
            steps.push_back(
                {.kind = K::Bend,
                 .colour = Yellow,
                 .width = 2,
                 .from = {x, KnobY + KnobRadius + 14},
                 .to = {FieldCentres.at(static_cast<std::size_t>(knob)), TextViewSize.height - 1},
                 .via = {x, BodyBottom + 10}});
        }
    }
    return steps;
}

} // namespace

std::span<const DrawStep> frontPanelSteps(bool withLines)
{
    // Both lists are built at the first call, whichever is asked for, and do not change
    // afterwards, so spans handed out earlier stay valid. The language runs this initialisation
    // once even when several threads arrive together.
    static const std::vector<DrawStep> TextView = frontPanel(true);
    static const std::vector<DrawStep> HexView = frontPanel(false);
    return withLines ? TextView : HexView;
}

PictureDrawing pictureDrawing(Picture picture)
{
    switch (picture) {
    case Picture::TextView:
        return {TextViewSize, TextViewSize, frontPanelSteps(true)};
    case Picture::HexView:
        // The text view's panel without its lines, made smaller.
        return {HexViewSize, TextViewSize, frontPanelSteps(false)};
    case Picture::ProductLogo:
        return {ProductLogoSize, ProductLogoSize, productLogoSteps()};
    case Picture::MakerBanner:
        return {MakerBannerSize, MakerBannerSize, makerBannerSteps()};
    case Picture::None:
        break;
    }
    return {};
}

} // namespace korvan::form
