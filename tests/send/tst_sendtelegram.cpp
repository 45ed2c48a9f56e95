#include "CaseNames.h"
#include "TelegramHex.h"
#include "lines/LineEditor.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"
#include "send/SendTelegram.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvan;
using korvan::test::hexOf;
using korvan::test::RowName;

namespace {

std::string hexLine(std::string_view text)
{
    std::string s = PadTo(text, LineWidth);
    s[71] = HexTag;
    return s;
}

struct Editor {
    MemoryEntryView view;
    LineEditor editor{view};
    Editor()
    {
        view.attach(&editor);
        editor.ClearLines();
    }
    void put(int n, std::string_view text)
    {
        editor.lineTable().setLine(n, TextLine::fromText(text));
    }
};

// The send path: fields typed but not yet stored are stored first, the
// table keeps lower case and the active line does not move. The bytes
// are written out here, not built by the code under test.
struct StoreCase {
    std::string name;
    bool hex;
    std::string expected;
};

class StoreAndBuild : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreAndBuild, StoresTheFieldsThenBuildsTheTelegram)
{
    const StoreCase& c = GetParam();
    Editor e;
    e.put(6, hexLine("f7 01"));
    e.put(7, "T");
    e.editor.setCurrentLine(5);
    e.editor.ShowLine(5);
    if (c.hex) {
        e.view.setHexState(true); // click on the Hex box
        e.view.setText(Control::LblHex, "f0 7e");
    } else {
        e.view.setText(Control::Lbl1, "Volume");
    }
    EXPECT_EQ(hexOf(storeAndBuildTelegram(e.editor, c.hex)), c.expected);
    EXPECT_EQ(e.editor.CurrentLine(), 5);
    const TextLine stored = e.editor.lineTable().line(5);
    EXPECT_EQ(stored.isHex(), c.hex);
    EXPECT_EQ(stored.text().substr(0, 6), std::string_view(c.hex ? "f0 7e " : "Volume"));
}

INSTANTIATE_TEST_SUITE_P(
    SendTelegram, StoreAndBuild,
    testing::Values(
        StoreCase{"text line typed into Lbl1", false,
                  "F0 00 7E 4B 01 00 05 00 49 39 29 00 01 56 6F 6C 75 6D 65 00 20 20 20 20 20 "
                  "20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 "
                  "20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 "
                  "00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 F7"},
        StoreCase{"hex run typed into LblHex, one hex line after it", true, "F0 7E F7 01"}),
    RowName());

// Over capacity: the store stands, the error goes to the caller.
TEST(SendTelegram, OverCapacity)
{
    Editor e;
    for (int n = 5; n <= 40; ++n)
        e.put(n, hexLine(std::string(68, 'a')));
    e.editor.setCurrentLine(5);
    e.editor.ShowLine(5);
    e.view.setText(Control::LblHex, "00");
    EXPECT_THROW(storeAndBuildTelegram(e.editor, true), RangeError);
    EXPECT_EQ(e.editor.lineTable().line(5).text().substr(0, 3), std::string_view("00 "));
}

} // namespace
