/*
 * Drives a line editor through a view, then compares the view's fields with the line table. Typing
 * changes a field alone; the table follows when an editor call stores the current line. A line has
 * 72 columns: the text view shows columns 1-69 in Lbl1 to Lbl10, the hex view shows columns 1-68
 * in one field, and a tag in column 72 marks a hex line. The expected strings follow from these
 * ranges, so a changed layout means changed strings here.
 */
#include "CaseNames.h"
#include "lines/LineEditor.h"
#include "lines/LineNumber.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace korvan;
using korvan::test::RowName;

namespace {

// A view that, like the real check box, runs ToggleHex when its state is
// written with a new value, and records how deeply ToggleHex nests.
class CheckingView : public MemoryEntryView {
public:
    void setHexState(bool set) override
    {
        // Counts the setHexState calls in progress, whether or not the value is new. A write that
        // makes ToggleHex write the state once more gives a depth of 2.
        ++m_depth;
        m_maxDepth = std::max(m_maxDepth, m_depth);
        MemoryEntryView::setHexState(set);
        --m_depth;
    }
    int maxDepth() const { return m_maxDepth; }

private:
    int m_depth = 0;
    int m_maxDepth = 0;
};

// One editor with its view, in the state after ClearLines. The view is declared first because the
// editor is built from it; it therefore also outlives the editor.
struct Editor {
    CheckingView view;
    LineEditor editor{view};

    Editor()
    {
        view.attach(&editor);
        editor.ClearLines();
    }
    std::string field(Control c) const { return view.text(c); }
    // Changes the field only. Nothing reaches the line table until a call such as JustifyLbl or
    // NaechsteZeile stores the current line.
    void type(Control c, const std::string& text) { view.setText(c, text); }
    // What a click on the Hex box does: the state changes, then ToggleHex.
    void clickHex() { view.setHexState(!view.hexState()); }
    const TextLine& line(int n) const { return editor.lineTable().line(n); }
    // Writes straight into the table, past the fields. A test that wants to see the line in the
    // view calls goTo afterwards.
    void putLine(int n, std::string_view text)
    {
        editor.lineTable().setLine(n, TextLine::fromText(text));
    }
    // Sets the current line as well as showing it, so that a later store, click or spin works from
    // line n.
    void goTo(int n)
    {
        editor.setCurrentLine(n);
        editor.ShowLine(n);
    }
    // Not the opposite of hexViewShown: a half-switched view, say with Panel3 shown while Lbl1
    // still is, fails both checks.
    bool textViewShown() const
    {
        return view.isShown(Control::Image_Text) && view.isShown(Control::Lbl1) &&
               view.isShown(Control::Lbl9) && view.isShown(Control::Lbl10) &&
               !view.isShown(Control::LblHex) && !view.isShown(Control::Panel3);
    }
    bool hexViewShown() const
    {
        return !view.isShown(Control::Image_Text) && !view.isShown(Control::Lbl1) &&
               !view.isShown(Control::Lbl9) && !view.isShown(Control::Lbl10) &&
               view.isShown(Control::LblHex) && view.isShown(Control::Panel3);
    }
};

std::string hexLine(std::string_view text)
{
    // Padding comes first so that index 71, which is column 72, exists. Whatever a longer text has
    // there gives way to the tag.
    std::string s = PadTo(text, LineWidth);
    s[71] = HexTag;
    return s;
}

TEST(LineEditor, StartState)
{
    Editor e;
    EXPECT_EQ(e.editor.CurrentLine(), 1);
    EXPECT_EQ(e.editor.LineCount(), 0);
    EXPECT_EQ(e.field(Control::LblZeile), std::string("1"));
    for (int i = 0; i < LabelCount; ++i)
        EXPECT_EQ(e.field(labelControl(i)), std::string()) << "label " << i;
    EXPECT_EQ(e.field(Control::LblHex), std::string());
    EXPECT_FALSE(e.view.hexState());
    EXPECT_TRUE(e.textViewShown());
    for (int n = 1; n <= MaxLines; ++n)
        EXPECT_TRUE(e.line(n).isBlank()) << "line " << n;
}

TEST(LineEditor, StoreRemovesTrailingBlanks)
{
    Editor e;
    e.type(Control::Lbl3, "ab   ");
    e.type(Control::Lbl5, " x");
    e.editor.JustifyLbl();
    EXPECT_EQ(e.field(Control::Lbl3), std::string("ab"));
    EXPECT_EQ(e.field(Control::Lbl5), std::string(" x"));
    // Lbl3 covers columns 15-21, so its text starts at index 14: two letters and five blanks of
    // padding.
    EXPECT_EQ(e.line(1).text().substr(14, 7), std::string_view("ab     "));
    EXPECT_EQ(e.line(1).text().substr(69), std::string_view("   "));
}

TEST(LineEditor, StoreWritesTagFromHexState)
{
    Editor e;
    // The text has 21 characters, so after 50 blanks the # lands in column 72. It is not the hex
    // tag: the line opens in the text view, and the store replaces the # with a blank.
    e.putLine(1, "text with a stray tag" + std::string(50, ' ') + "#");
    e.goTo(1);
    e.editor.JustifyLbl();
    EXPECT_EQ(e.line(1).at(72), ' ');
}

TEST(LineEditor, SpinStaysWithinBounds)
{
    Editor e;
    // Down on line 1 does nothing at all, not even a store.
    e.type(Control::Lbl1, "ab  ");
    e.editor.VorigeZeile();
    EXPECT_EQ(e.editor.CurrentLine(), 1);
    // The trailing blanks are still in the field; a store would have trimmed them.
    EXPECT_EQ(e.field(Control::Lbl1), std::string("ab  "));
    EXPECT_TRUE(e.line(1).isBlank());

    // Up moves freely past LineCount (0) to line 100, storing on the way.
    for (int i = 0; i < 150; ++i)
        e.editor.NaechsteZeile();
    EXPECT_EQ(e.editor.CurrentLine(), 100);
    EXPECT_EQ(e.field(Control::LblZeile), std::string("100"));
    EXPECT_EQ(e.line(1).text().substr(0, 3), std::string_view("ab "));

    e.type(Control::Lbl2, "zz");
    e.editor.NaechsteZeile();
    EXPECT_EQ(e.editor.CurrentLine(), 100);
    EXPECT_TRUE(e.line(100).isBlank());

    e.editor.VorigeZeile();
    EXPECT_EQ(e.editor.CurrentLine(), 99);
    EXPECT_EQ(e.line(100).text().substr(7, 2), std::string_view("zz"));
}

// The line count is set without loading lines, so current may lie above it, as 52 does with a
// count of 40. The expected number is both the line reached and what the line-number field shows
// afterwards.
struct TypedLineNumberCase {
    std::string name;
    int lineCount;
    int current;
    std::string typed;
    int expected;
};

class TypedLineNumber : public testing::TestWithParam<TypedLineNumberCase> {};

TEST_P(TypedLineNumber, GoesToTheLineItNames)
{
    const TypedLineNumberCase& c = GetParam();
    Editor e;
    e.editor.setLineCount(c.lineCount);
    e.goTo(c.current);
    e.type(Control::Lbl1, "kept");
    e.type(Control::LblZeile, c.typed);
    e.editor.UpdateZeilenZaehler();
    EXPECT_EQ(e.editor.CurrentLine(), c.expected);
    EXPECT_EQ(e.field(Control::LblZeile), std::to_string(c.expected));
    // The line that was left got the typed field first.
    EXPECT_EQ(e.line(c.current).text().substr(0, 4), std::string_view("kept"));
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, TypedLineNumber,
    testing::Values(TypedLineNumberCase{"nothing loaded: any number leads to 1", 0, 1, "50", 1},
                    TypedLineNumberCase{"nothing loaded, leaving unchanged from 30", 0, 30, "30",
                                        1},
                    TypedLineNumberCase{"above LineCount", 40, 1, "250", 40},
                    TypedLineNumberCase{"zero", 40, 10, "0", 1},
                    TypedLineNumberCase{"negative", 40, 10, "-5", 1},
                    TypedLineNumberCase{"letters keep line 7", 40, 7, "abc", 7},
                    TypedLineNumberCase{"letters on line 52 lead to 40", 40, 52, "abc", 40},
                    TypedLineNumberCase{"unchanged above LineCount", 40, 52, "52", 40},
                    TypedLineNumberCase{"plain", 40, 1, "17", 17},
                    TypedLineNumberCase{"leading blanks", 40, 1, "  17", 17},
                    TypedLineNumberCase{"trailing blank fails", 40, 3, "17 ", 3},
                    TypedLineNumberCase{"plus sign", 40, 1, "+9", 9},
                    TypedLineNumberCase{"dollar hex", 40, 1, "$1A", 26},
                    TypedLineNumberCase{"0x hex", 40, 1, "0x10", 16},
                    TypedLineNumberCase{"0X hex", 40, 1, "0X1f", 31},
                    TypedLineNumberCase{"x hex", 40, 1, "x0A", 10},
                    TypedLineNumberCase{"X hex", 40, 1, "XC", 12},
                    TypedLineNumberCase{"signed hex fails", 40, 4, "-$5", 4},
                    TypedLineNumberCase{"prefix alone fails", 40, 4, "$", 4},
                    TypedLineNumberCase{"empty fails", 40, 4, "", 4},
                    TypedLineNumberCase{"beyond int fails", 40, 4, "99999999999", 4},
                    TypedLineNumberCase{"beyond int negative fails", 40, 4, "-99999999999", 4},
                    TypedLineNumberCase{"largest int clamps", 40, 4, "2147483647", 40},
                    TypedLineNumberCase{"two signs fail", 40, 4, "--3", 4}),
    RowName());

TEST(LineEditor, ClickHexOnTextLine)
{
    Editor e;
    e.type(Control::Lbl1, "ab");
    e.type(Control::Lbl2, "cd");
    e.clickHex();
    EXPECT_TRUE(e.view.hexState());
    EXPECT_TRUE(e.hexViewShown());
    // Lbl1 is seven wide, so ab is followed by five blanks before cd in column 8.
    EXPECT_EQ(e.field(Control::LblHex), std::string("ab     cd"));
    EXPECT_EQ(e.field(Control::Lbl11), std::string("$"));
    EXPECT_EQ(e.line(1).text(), std::string_view(hexLine("ab     cd")));
}

TEST(LineEditor, ClickHexOnHexLine)
{
    Editor e;
    // Puts a 9 in column 69, which the hex field does not reach. The last check of this test finds
    // it gone: a store from the hex view keeps columns 1-68 and blanks the rest.
    e.putLine(3, hexLine(std::string(68, ' ') + "9"));
    e.goTo(3);
    EXPECT_TRUE(e.view.hexState());
    e.type(Control::LblHex, "F0 01 02 03 04 05 F7");
    e.clickHex();
    EXPECT_FALSE(e.view.hexState());
    EXPECT_TRUE(e.textViewShown());
    EXPECT_EQ(e.field(Control::Lbl1), std::string("F0 01 0"));
    EXPECT_EQ(e.field(Control::Lbl2), std::string("2 03 04"));
    EXPECT_EQ(e.field(Control::Lbl3), std::string(" 05 F7"));
    EXPECT_EQ(e.field(Control::Lbl4), std::string());
    EXPECT_EQ(e.line(3).text(), std::string_view(PadTo("F0 01 02 03 04 05 F7", 72)));
}

// Showing a line of the other kind switches the view through one nested
// toggle and keeps the shown line's columns, but for the columns that no
// field of the previous view holds.
TEST(LineEditor, ShowingTheOtherKind)
{
    Editor e;
    // Each range has its own letters, so the checks can tell which one was lost: A in columns
    // 1-68, B in 69, CD in 70-71 and the tag in 72.
    std::string hex = std::string(68, 'A') + "B" + "CD" + "$";
    e.editor.lineTable().setLine(2, TextLine::fromText(hex));
    std::string text(72, ' ');
    // Columns 1-69 get the bytes 0x80 to 0xC4, all different and none a blank, so a shifted, lost
    // or trimmed column shows up.
    for (int c = 0; c < 69; ++c)
        text[static_cast<std::size_t>(c)] = static_cast<char>(0x80 + c);
    e.putLine(3, text);

    e.editor.NaechsteZeile(); // text view -> hex line 2
    EXPECT_TRUE(e.view.hexState());
    EXPECT_TRUE(e.hexViewShown());
    EXPECT_EQ(e.line(2).text().substr(0, 69), std::string_view(hex).substr(0, 69));
    // The nested toggle stores the line from the fields of the text view. None of them holds
    // columns 70-71, so CD turns into blanks.
    EXPECT_EQ(e.line(2).text().substr(69), std::string_view("  $"));
    EXPECT_EQ(e.view.maxDepth(), 2);

    e.editor.NaechsteZeile(); // hex view -> text line 3
    EXPECT_FALSE(e.view.hexState());
    EXPECT_TRUE(e.textViewShown());
    // Column 69, which the hex field does not reach, is kept too.
    EXPECT_EQ(e.line(3).text(), std::string_view(text));
    EXPECT_EQ(e.field(Control::Lbl10), text.substr(62, 7));
    EXPECT_EQ(e.view.maxDepth(), 2);
}

TEST(LineEditor, MovingBetweenSameKindChangesNothing)
{
    Editor e;
    // Ten characters and 59 blanks fill columns 1-69, which puts xy in columns 70-71.
    const std::string a = "Volume Pan" + std::string(59, ' ') + "xy ";
    const std::string b = "Attack";
    e.putLine(1, a);
    e.putLine(2, b);
    e.goTo(1);
    const int toggles = e.view.toggleCount();
    e.editor.NaechsteZeile();
    e.editor.VorigeZeile();
    e.editor.NaechsteZeile();
    EXPECT_EQ(e.view.toggleCount(), toggles);
    // Storing a text line blanks only columns 70-71.
    EXPECT_EQ(e.line(1).text(), std::string_view(PadTo("Volume Pan", 72)));
    EXPECT_EQ(e.line(2).text(), std::string_view(PadTo(b, 72)));

    const std::string h1 = hexLine("F0 11");
    const std::string h2 = hexLine("22 F7");
    e.putLine(5, h1);
    e.putLine(6, h2);
    e.goTo(5);
    e.editor.NaechsteZeile();
    e.editor.VorigeZeile();
    EXPECT_EQ(e.line(5).text(), std::string_view(h1));
    EXPECT_EQ(e.line(6).text(), std::string_view(h2));
}

TEST(LineEditor, ClearLinesInHexView)
{
    Editor e;
    e.putLine(1, hexLine("F0 F7"));
    e.goTo(1);
    EXPECT_TRUE(e.view.hexState());
    e.editor.ClearLines();
    EXPECT_FALSE(e.view.hexState());
    EXPECT_TRUE(e.textViewShown());
    EXPECT_TRUE(e.line(1).isBlank());
    EXPECT_EQ(e.editor.CurrentLine(), 1);
    EXPECT_EQ(e.field(Control::LblHex), std::string());
}

class BadLineNumber : public testing::TestWithParam<int> {};

TEST_P(BadLineNumber, RaisesARangeError)
{
    const int number = GetParam();
    Editor e;
    // The number reaches the line-number field before the table is touched.
    EXPECT_THROW(e.editor.ShowLine(number), RangeError);
    EXPECT_EQ(e.field(Control::LblZeile), std::to_string(number));
    EXPECT_THROW(e.editor.setCurrentLine(number), RangeError);
    EXPECT_THROW(e.editor.lineTable().line(number), RangeError);
    EXPECT_EQ(e.editor.CurrentLine(), 1);
}

INSTANTIATE_TEST_SUITE_P(LineEditor, BadLineNumber, testing::Values(0, 101, -1),
                         [](const testing::TestParamInfo<int>& info) {
                             // A test name may not hold a minus sign, so -1 becomes minus_1.
                             return info.param < 0 ? "minus_" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

TEST(LineEditor, MarkLblZeileSelectsAll)
{
    Editor e;
    e.editor.MarkLblZeile();
    EXPECT_EQ(e.view.selectAllCount(), 1);
}

TEST(LineEditor, LoadLines)
{
    Editor e;
    e.type(Control::Lbl1, "unsaved");
    e.editor.loadLines(
        {TextLine::fromText("one"), TextLine::fromText(hexLine("F0 F7")), TextLine()});
    EXPECT_EQ(e.editor.LineCount(), 3);
    // Without a second argument the last line loaded becomes the current one. Here it is blank,
    // which leaves Lbl1 empty.
    EXPECT_EQ(e.editor.CurrentLine(), 3);
    EXPECT_EQ(e.field(Control::LblZeile), std::string("3"));
    EXPECT_EQ(e.field(Control::Lbl1), std::string());
    EXPECT_EQ(e.line(1).text().substr(0, 4), std::string_view("one "));
    EXPECT_TRUE(e.line(2).isHex());
    EXPECT_TRUE(e.line(4).isBlank());

    e.editor.loadLines({});
    EXPECT_EQ(e.editor.LineCount(), 0);
    EXPECT_EQ(e.editor.CurrentLine(), 1);
    EXPECT_TRUE(e.line(1).isBlank());

    EXPECT_THROW(e.editor.loadLines(std::vector<TextLine>(101)), RangeError);

    // Ending the load on another line shows that line only: the last
    // line read, a hex line with columns 70-71 filled, is left as read.
    const TextLine hex = TextLine::fromText(std::string(69, '1') + "xy$");
    e.editor.loadLines({TextLine::fromText("one"), hex}, 1);
    EXPECT_EQ(e.editor.CurrentLine(), 1);
    EXPECT_EQ(e.editor.LineCount(), 2);
    EXPECT_FALSE(e.view.hexState());
    EXPECT_EQ(e.line(2), hex);
}

TEST(LineEditor, LastNonBlankLine)
{
    Editor e;
    // 0 stands for a table with no text at all, since line numbers start at 1.
    EXPECT_EQ(e.editor.lastNonBlankLine(), 0);
    e.putLine(5, "x");
    EXPECT_EQ(e.editor.lastNonBlankLine(), 5);
    e.putLine(100, std::string(71, ' ') + "$"); // a hex tag alone is not blank
    EXPECT_EQ(e.editor.lastNonBlankLine(), 100);
}

} // namespace
