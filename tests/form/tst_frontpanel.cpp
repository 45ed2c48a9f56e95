// The label preview's rule for each byte, and the pictures' drawing steps,
// for every front end that draws them.

#include "form/FormLayout.h"
#include "form/FrontPanel.h"
#include "form/FrontPanelSteps.h"
#include "lines/TextLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvan::form;
using korvan::LabelCount;
using korvan::LabelFields;

namespace {

TEST(FrontPanel, EachByteIsDrawnAsItsClassSays)
{
    struct Case {
        unsigned char byte;
        PreviewCell cell;
    };
    const Case cases[] = {
        {' ', PreviewCell::Blank},
        {0x00, PreviewCell::Block}, // a NUL is a control byte like any other
        {0x01, PreviewCell::Block},
        {0x1F, PreviewCell::Block},
        {0x7F, PreviewCell::Block},
        // The code page's five unassigned bytes are controls too.
        {0x81, PreviewCell::Block},
        {0x8D, PreviewCell::Block},
        {0x8F, PreviewCell::Block},
        {0x90, PreviewCell::Block},
        {0x9D, PreviewCell::Block},
        {'!', PreviewCell::Character},
        {'e', PreviewCell::Character},
        {'~', PreviewCell::Character},
        {0x80, PreviewCell::UncertainCharacter}, // the euro sign
        {0x9F, PreviewCell::UncertainCharacter},
        {0xA0, PreviewCell::UncertainCharacter}, // no-break space: not a blank
        {0xE9, PreviewCell::UncertainCharacter},
        {0xFF, PreviewCell::UncertainCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewCell(c.byte), c.cell) << int(c.byte);
}

using K = DrawStep::Kind;

// Picture::None is left out because it has no steps, which the loop over this list requires; it is
// checked on its own after that loop.
const Picture AllPictures[] = {Picture::TextView, Picture::HexView, Picture::ProductLogo,
                               Picture::MakerBanner};

// The right and bottom edges are exclusive, as for pixels: in a frame 10 wide, x may be 0 to 9.
bool inside(Point p, Size frame)
{
    return p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height;
}

// Strokes and bends are placed by their points; the other kinds are placed by their area
// rectangle, so the two groups need different bounds checks.
bool usesArea(K kind)
{
    return kind != K::Stroke && kind != K::Bend;
}

// The control of the layout named `name`, and its left edge in the window.
const ControlEntry& control(const char* name)
{
    for (const ControlEntry& c : formControls())
        if (std::strcmp(c.name, name) == 0)
            return c;
    // Throwing makes a missing name fail the calling test with that name in the message, where a
    // returned reference would have nothing to refer to.
    throw std::runtime_error(std::string("no control ") + name);
}

// A control's x is relative to its parent, so the offsets are added up the chain until a control
// has no parent: one at x 5 in a top-level panel at x 100 gives 105.
int windowLeft(const ControlEntry& c)
{
    return c.geometry.x + (c.parent ? windowLeft(control(c.parent)) : 0);
}

TEST(PictureSteps, EveryPictureIsDrawnInsideItsFrame)
{
    for (const Picture picture : AllPictures) {
        const PictureDrawing drawing = pictureDrawing(picture);
        SCOPED_TRACE(static_cast<int>(picture));
        // Has to stop the test on an empty list, because front() below is undefined for one.
        ASSERT_FALSE(drawing.steps.empty());
        // The frame is scaled to the picture, never cut.
        EXPECT_GE(drawing.frame.width, drawing.size.width);
        EXPECT_GE(drawing.frame.height, drawing.size.height);
        // The first step covers the whole frame, so no pixel is left as
        // the bitmap came.
        const DrawStep& first = drawing.steps.front();
        EXPECT_EQ(first.kind, K::Fill);
        EXPECT_EQ(first.area.x, 0);
        EXPECT_EQ(first.area.y, 0);
        EXPECT_EQ(first.area.width, drawing.frame.width);
        EXPECT_EQ(first.area.height, drawing.frame.height);
        for (const DrawStep& step : drawing.steps) {
            if (usesArea(step.kind)) {
                EXPECT_GE(step.area.x, 0);
                EXPECT_GE(step.area.y, 0);
                EXPECT_GT(step.area.width, 0);
                EXPECT_GT(step.area.height, 0);
                // An area may end exactly at the frame, since x plus width is the first column
                // past it: x 0 with the full width passes, x 1 with the full width does not.
                EXPECT_LE(step.area.x + step.area.width, drawing.frame.width);
                EXPECT_LE(step.area.y + step.area.height, drawing.frame.height);
            } else {
                EXPECT_TRUE(inside(step.from, drawing.frame) && inside(step.to, drawing.frame));
                if (step.kind == K::Bend) {
                    EXPECT_TRUE(inside(step.via, drawing.frame));
                }
            }
            if (step.kind == K::Text) {
                EXPECT_GT(std::strlen(step.text), 0u);
            }
            // Fill, Bar, Shade and Text may leave the line width at 0; the remaining kinds,
            // Stroke, Bend and Dome among them, must have one.
            if (step.kind != K::Fill && step.kind != K::Bar && step.kind != K::Shade &&
                step.kind != K::Text) {
                EXPECT_GT(step.width, 0) << "an outline or line no painter shows";
            }
        }
    }
    EXPECT_TRUE(pictureDrawing(Picture::None).steps.empty());
    EXPECT_EQ(pictureDrawing(Picture::None).size.width, 0);
}

TEST(PictureSteps, EveryKnobHasItsDomeItsNumberAndInTheTextViewItsLine)
{
    for (const bool withLines : {true, false}) {
        SCOPED_TRACE(withLines ? "text view" : "hex view");
        const auto steps = frontPanelSteps(withLines);
        // Pointers into steps, which stays alive and unchanged for the whole pass. They are
        // collected in drawing order and the index is then taken as the knob, so the drawing has
        // to go through the knobs from first to last. A text counts as a knob's number when it
        // holds digits only, which keeps other lettering out.
        std::vector<const DrawStep*> domes, numbers, lines;
        for (const DrawStep& step : steps) {
            if (step.kind == K::Dome)
                domes.push_back(&step);
            else if (step.kind == K::Text &&
                     std::string(step.text).find_first_not_of("0123456789") == std::string::npos)
                numbers.push_back(&step);
            else if (step.kind == K::Bend)
                lines.push_back(&step);
        }
        // These stop the test on a wrong count, because the loop below indexes the lists by knob;
        // the hex view must have no bends at all.
        ASSERT_EQ(domes.size(), std::size_t(LabelCount));
        ASSERT_EQ(numbers.size(), std::size_t(LabelCount));
        ASSERT_EQ(lines.size(), withLines ? std::size_t(LabelCount) : 0u);
        for (int knob = 0; knob < LabelCount; ++knob) {
            SCOPED_TRACE(knob + 1);
            const auto k = static_cast<std::size_t>(knob);
            const DrawStep& dome = *domes[k];
            EXPECT_EQ(dome.area.x + dome.area.width / 2, knobCentre(knob));
            EXPECT_EQ(dome.area.y + dome.area.height / 2, KnobY);
            EXPECT_EQ(dome.area.width, 2 * KnobRadius);
            // Its number, centred under it and clear of it.
            const DrawStep& number = *numbers[k];
            EXPECT_EQ(number.text, std::to_string(knob + 1));
            EXPECT_EQ(number.align, DrawStep::Align::Centre);
            EXPECT_EQ(number.area.x + number.area.width / 2, knobCentre(knob));
            EXPECT_GE(number.area.y, KnobY + KnobRadius);
            if (!withLines)
                continue;
            // The line starts below its knob's number and ends at the
            // bottom edge of the picture, over the field that names the
            // knob (the picture's x counted from its own left edge).
            const DrawStep& line = *lines[k];
            EXPECT_EQ(line.from.x, knobCentre(knob));
            EXPECT_GE(line.from.y, number.area.y + number.area.height);
            EXPECT_EQ(line.via.x, knobCentre(knob));
            EXPECT_GT(line.via.y, line.from.y);
            EXPECT_EQ(line.to.y, TextViewSize.height - 1);
            const std::string name = "Lbl" + std::to_string(knob + 1);
            const ControlEntry& field = control(name.c_str());
            // Bend points count from the picture's left edge and fields from their parent's, so
            // both are turned into window x before they are compared.
            const int picture = windowLeft(control("Image_Text"));
            EXPECT_GE(line.to.x + picture, windowLeft(field));
            EXPECT_LT(line.to.x + picture, windowLeft(field) + field.geometry.width);
        }
    }
}

TEST(PictureSteps, TheTextViewShowsACellForEveryColumnOfEveryLabelOnItsGlass)
{
    const auto steps = frontPanelSteps(true);
    for (int field = 0; field < LabelCount; ++field) {
        SCOPED_TRACE(field + 1);
        const Rect area = labelArea(field);
        // Five labels share a glass: fields 0 to 4 divide to index 0, fields 5 to 9 to index 1.
        const int glass = GlassLeft.at(static_cast<std::size_t>(field / 5));
        EXPECT_GE(area.x, glass);
        EXPECT_LE(area.x + area.width, glass + GlassWidth);
        int cells = 0;
        for (const DrawStep& step : steps) {
            if (step.kind != K::Bar || step.area.y != area.y)
                continue;
            // Bars at the same height may belong to another label, so a bar counts only when it
            // lies wholly between this label's left and right edges.
            if (step.area.x >= area.x && step.area.x + step.area.width <= area.x + area.width) {
                ++cells;
                EXPECT_LT(step.opacity, 255) << "a cell hides the glass under it";
                EXPECT_EQ(step.area.height, CellHeight);
            }
        }
        // One cell for each column of the label's field, so a drawing that skips or doubles a cell
        // is caught by the count.
        EXPECT_EQ(cells, LabelFields.at(static_cast<std::size_t>(field)).width);
    }
}

} // namespace
