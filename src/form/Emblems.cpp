/*
 * Holds two pictures, a logo and a banner, as fixed tables of drawing steps and hands them out as
 * read-only spans. Nothing is painted here: a painter plays a table from first step to last, each
 * step over the ones before, so the background fill has to stay first.
 */
#include "form/Emblems.h"

namespace korvan::form {
namespace {

using K = DrawStep::Kind;

constexpr Colour Gold{255, 200, 40};
constexpr Colour White{255, 255, 255};

// clang-format off
const DrawStep ProductLogo[] = {
    {.kind = K::Fill, .area = {0, 0, 80, 70}, .colour = {16, 24, 48}},
    // A knob seen from above, its pointer forming the stroke of a "K".
    {.kind = K::Ring, .area = {20, 8, 40, 40}, .colour = Gold, .width = 3, .face = {40, 60, 110}},
    {.kind = K::Stroke, .colour = White, .width = 4, .from = {33, 16}, .to = {33, 40}},
    {.kind = K::Stroke, .colour = White, .width = 4, .from = {34, 29}, .to = {48, 16}},
    {.kind = K::Stroke, .colour = White, .width = 4, .from = {37, 27}, .to = {48, 40}},
    {.kind = K::Text, .area = {0, 52, 80, 16}, .colour = Gold, .width = 12, .text = "KORVAN", .bold = true,
     .align = DrawStep::Align::Centre},
};

// Each bar starts at y = 58 minus its height, so all five stand on the same line: bar 0 is 12 high
// from y 46, bar 4 is 48 high from y 10.
constexpr int bar(int i) { return 12 + i * 9; } // the height of bar i
// Green falls from 200 for bar 0 to 100 for bar 4. Beyond i = 8, where it reaches 0, the cast
// would wrap round.
constexpr Colour barColour(int i) { return {255, static_cast<std::uint8_t>(200 - i * 25), 40}; }

const DrawStep MakerBanner[] = {
    {.kind = K::Fill, .area = {0, 0, 510, 70}, .colour = {24, 36, 84}},
    {.kind = K::Fill, .area = {0, 64, 510, 6}, .colour = Gold},
    // Five bars of a level meter as the maker's mark.
    {.kind = K::Bar, .area = {14, 58 - bar(0), 8, bar(0)}, .colour = barColour(0)},
    {.kind = K::Bar, .area = {25, 58 - bar(1), 8, bar(1)}, .colour = barColour(1)},
    {.kind = K::Bar, .area = {36, 58 - bar(2), 8, bar(2)}, .colour = barColour(2)},
    {.kind = K::Bar, .area = {47, 58 - bar(3), 8, bar(3)}, .colour = barColour(3)},
    {.kind = K::Bar, .area = {58, 58 - bar(4), 8, bar(4)}, .colour = barColour(4)},
    {.kind = K::Text, .area = {80, 4, 420, 38}, .colour = White, .width = 30, .text = "Ostrel-midi", .bold = true},
    {.kind = K::Text, .area = {82, 44, 420, 18}, .colour = {220, 228, 245}, .width = 11,
     .text = "Postfach 12 34 \u00b7 00000 Korvanstadt \u00b7 www.ostrel-midi.example"},
};
// clang-format on

} // namespace

// The span points into a static table, so it stays valid as long as the program runs.
std::span<const DrawStep> productLogoSteps()
{
    return ProductLogo;
}

std::span<const DrawStep> makerBannerSteps()
{
    return MakerBanner;
}

} // namespace korvan::form
