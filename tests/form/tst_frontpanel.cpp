// The label preview's rule for each byte, for every front end that draws it.

#include "form/FrontPanel.h"

#include <gtest/gtest.h>

using namespace korvan::form;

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

} // namespace
