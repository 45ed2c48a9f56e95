#include "lines/LineEditor.h"
#include "lines/LineNumber.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"

#include <QtTest>

using namespace korvan;

namespace {

// A view that, like the real check box, runs ToggleHex when its state is
// written with a new value, and records how deeply ToggleHex nests.
class CheckingView : public MemoryEntryView {
public:
    void setHexState(bool set) override
    {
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

struct Editor {
    CheckingView view;
    LineEditor editor{view};

    Editor()
    {
        view.attach(&editor);
        editor.ClearLines();
    }
    std::string field(Control c) const { return view.text(c); }
    void type(Control c, const std::string& text) { view.setText(c, text); }
    // What a click on the Hex box does: the state changes, then ToggleHex.
    void clickHex() { view.setHexState(!view.hexState()); }
    const TextLine& line(int n) const { return editor.lineTable().line(n); }
    void putLine(int n, std::string_view text)
    {
        editor.lineTable().setLine(n, TextLine::fromText(text));
    }
    void goTo(int n)
    {
        editor.setCurrentLine(n);
        editor.ShowLine(n);
    }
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
    std::string s = PadTo(text, LineWidth);
    s[71] = HexTag;
    return s;
}

} // namespace

class TestLineEditor : public QObject {
    Q_OBJECT

private slots:
    void startState()
    {
        Editor e;
        QCOMPARE(e.editor.CurrentLine(), 1);
        QCOMPARE(e.editor.LineCount(), 0);
        QCOMPARE(e.field(Control::LblZeile), std::string("1"));
        for (int i = 0; i < LabelCount; ++i)
            QCOMPARE(e.field(labelControl(i)), std::string());
        QCOMPARE(e.field(Control::LblHex), std::string());
        QVERIFY(!e.view.hexState());
        QVERIFY(e.textViewShown());
        for (int n = 1; n <= MaxLines; ++n)
            QVERIFY(e.line(n).isBlank());
    }

    void storeRemovesTrailingBlanks()
    {
        Editor e;
        e.type(Control::Lbl3, "ab   ");
        e.type(Control::Lbl5, " x");
        e.editor.JustifyLbl();
        QCOMPARE(e.field(Control::Lbl3), std::string("ab"));
        QCOMPARE(e.field(Control::Lbl5), std::string(" x"));
        QCOMPARE(e.line(1).text().substr(14, 7), std::string_view("ab     "));
        QCOMPARE(e.line(1).text().substr(69), std::string_view("   "));
    }

    void storeWritesTagFromHexState()
    {
        Editor e;
        e.putLine(1, "text with a stray tag" + std::string(50, ' ') + "#");
        e.goTo(1);
        e.editor.JustifyLbl();
        QCOMPARE(e.line(1).at(72), ' ');
    }

    void spinStaysWithinBounds()
    {
        Editor e;
        // Down on line 1 does nothing at all, not even a store.
        e.type(Control::Lbl1, "ab  ");
        e.editor.VorigeZeile();
        QCOMPARE(e.editor.CurrentLine(), 1);
        QCOMPARE(e.field(Control::Lbl1), std::string("ab  "));
        QVERIFY(e.line(1).isBlank());

        // Up moves freely past LineCount (0) to line 100, storing on the way.
        for (int i = 0; i < 150; ++i)
            e.editor.NaechsteZeile();
        QCOMPARE(e.editor.CurrentLine(), 100);
        QCOMPARE(e.field(Control::LblZeile), std::string("100"));
        QCOMPARE(e.line(1).text().substr(0, 3), std::string_view("ab "));

        e.type(Control::Lbl2, "zz");
        e.editor.NaechsteZeile();
        QCOMPARE(e.editor.CurrentLine(), 100);
        QVERIFY(e.line(100).isBlank());

        e.editor.VorigeZeile();
        QCOMPARE(e.editor.CurrentLine(), 99);
        QCOMPARE(e.line(100).text().substr(7, 2), std::string_view("zz"));
    }

    void typedLineNumber_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        QTest::addRow("nothing loaded: any number leads to 1") << 0 << 1 << "50" << 1;
        QTest::addRow("nothing loaded, leaving unchanged from 30") << 0 << 30 << "30" << 1;
        QTest::addRow("above LineCount") << 40 << 1 << "250" << 40;
        QTest::addRow("zero") << 40 << 10 << "0" << 1;
        QTest::addRow("negative") << 40 << 10 << "-5" << 1;
        QTest::addRow("letters keep line 7") << 40 << 7 << "abc" << 7;
        QTest::addRow("letters on line 52 lead to 40") << 40 << 52 << "abc" << 40;
        QTest::addRow("unchanged above LineCount") << 40 << 52 << "52" << 40;
        QTest::addRow("plain") << 40 << 1 << "17" << 17;
        QTest::addRow("leading blanks") << 40 << 1 << "  17" << 17;
        QTest::addRow("trailing blank fails") << 40 << 3 << "17 " << 3;
        QTest::addRow("plus sign") << 40 << 1 << "+9" << 9;
        QTest::addRow("dollar hex") << 40 << 1 << "$1A" << 26;
        QTest::addRow("0x hex") << 40 << 1 << "0x10" << 16;
        QTest::addRow("0X hex") << 40 << 1 << "0X1f" << 31;
        QTest::addRow("x hex") << 40 << 1 << "x0A" << 10;
        QTest::addRow("X hex") << 40 << 1 << "XC" << 12;
        QTest::addRow("signed hex fails") << 40 << 4 << "-$5" << 4;
        QTest::addRow("prefix alone fails") << 40 << 4 << "$" << 4;
        QTest::addRow("empty fails") << 40 << 4 << "" << 4;
        QTest::addRow("beyond int fails") << 40 << 4 << "99999999999" << 4;
        QTest::addRow("beyond int negative fails") << 40 << 4 << "-99999999999" << 4;
        QTest::addRow("largest int clamps") << 40 << 4 << "2147483647" << 40;
        QTest::addRow("two signs fail") << 40 << 4 << "--3" << 4;
    }
    void typedLineNumber()
    {
        QFETCH(int, lineCount);
        QFETCH(int, current);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        Editor e;
        e.editor.setLineCount(lineCount);
        e.goTo(current);
        e.type(Control::Lbl1, "kept");
        e.type(Control::LblZeile, typed.toStdString());
        e.editor.UpdateZeilenZaehler();
        QCOMPARE(e.editor.CurrentLine(), expected);
        QCOMPARE(e.field(Control::LblZeile), std::to_string(expected));
        // The line that was left got the typed field first.
        QCOMPARE(e.line(current).text().substr(0, 4), std::string_view("kept"));
    }

    void clickHexOnTextLine()
    {
        Editor e;
        e.type(Control::Lbl1, "ab");
        e.type(Control::Lbl2, "cd");
        e.clickHex();
        QVERIFY(e.view.hexState());
        QVERIFY(e.hexViewShown());
        QCOMPARE(e.field(Control::LblHex), std::string("ab     cd"));
        QCOMPARE(e.field(Control::Lbl11), std::string("$"));
        QCOMPARE(e.line(1).text(), std::string_view(hexLine("ab     cd")));
    }

    void clickHexOnHexLine()
    {
        Editor e;
        e.putLine(3, hexLine(std::string(68, ' ') + "9"));
        e.goTo(3);
        QVERIFY(e.view.hexState());
        e.type(Control::LblHex, "F0 01 02 03 04 05 F7");
        e.clickHex();
        QVERIFY(!e.view.hexState());
        QVERIFY(e.textViewShown());
        QCOMPARE(e.field(Control::Lbl1), std::string("F0 01 0"));
        QCOMPARE(e.field(Control::Lbl2), std::string("2 03 04"));
        QCOMPARE(e.field(Control::Lbl3), std::string(" 05 F7"));
        QCOMPARE(e.field(Control::Lbl4), std::string());
        QCOMPARE(e.line(3).text(), std::string_view(PadTo("F0 01 02 03 04 05 F7", 72)));
    }

    // Showing a line of the other kind switches the view through one nested
    // toggle and keeps the shown line's columns, but for the columns that no
    // field of the previous view holds.
    void showingTheOtherKind()
    {
        Editor e;
        std::string hex = std::string(68, 'A') + "B" + "CD" + "$";
        e.editor.lineTable().setLine(2, TextLine::fromText(hex));
        std::string text(72, ' ');
        for (int c = 0; c < 69; ++c)
            text[static_cast<std::size_t>(c)] = static_cast<char>(0x80 + c);
        e.putLine(3, text);

        e.editor.NaechsteZeile(); // text view -> hex line 2
        QVERIFY(e.view.hexState());
        QVERIFY(e.hexViewShown());
        QCOMPARE(e.line(2).text().substr(0, 69), std::string_view(hex).substr(0, 69));
        QCOMPARE(e.line(2).text().substr(69), std::string_view("  $"));
        QCOMPARE(e.view.maxDepth(), 2);

        e.editor.NaechsteZeile(); // hex view -> text line 3
        QVERIFY(!e.view.hexState());
        QVERIFY(e.textViewShown());
        // Column 69, which the hex field does not reach, is kept too.
        QCOMPARE(e.line(3).text(), std::string_view(text));
        QCOMPARE(e.field(Control::Lbl10), text.substr(62, 7));
        QCOMPARE(e.view.maxDepth(), 2);
    }

    void movingBetweenSameKindChangesNothing()
    {
        Editor e;
        const std::string a = "Volume Pan" + std::string(59, ' ') + "xy ";
        const std::string b = "Attack";
        e.putLine(1, a);
        e.putLine(2, b);
        e.goTo(1);
        const int toggles = e.view.toggleCount();
        e.editor.NaechsteZeile();
        e.editor.VorigeZeile();
        e.editor.NaechsteZeile();
        QCOMPARE(e.view.toggleCount(), toggles);
        // Storing a text line blanks only columns 70-71.
        QCOMPARE(e.line(1).text(), std::string_view(PadTo("Volume Pan", 72)));
        QCOMPARE(e.line(2).text(), std::string_view(PadTo(b, 72)));

        const std::string h1 = hexLine("F0 11");
        const std::string h2 = hexLine("22 F7");
        e.putLine(5, h1);
        e.putLine(6, h2);
        e.goTo(5);
        e.editor.NaechsteZeile();
        e.editor.VorigeZeile();
        QCOMPARE(e.line(5).text(), std::string_view(h1));
        QCOMPARE(e.line(6).text(), std::string_view(h2));
    }

    void clearLinesInHexView()
    {
        Editor e;
        e.putLine(1, hexLine("F0 F7"));
        e.goTo(1);
        QVERIFY(e.view.hexState());
        e.editor.ClearLines();
        QVERIFY(!e.view.hexState());
        QVERIFY(e.textViewShown());
        QVERIFY(e.line(1).isBlank());
        QCOMPARE(e.editor.CurrentLine(), 1);
        QCOMPARE(e.field(Control::LblHex), std::string());
    }

    void rangeErrorOnBadLineNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addRow("0") << 0;
        QTest::addRow("101") << 101;
        QTest::addRow("-1") << -1;
    }
    void rangeErrorOnBadLineNumber()
    {
        QFETCH(int, number);
        Editor e;
        // The number reaches the line-number field before the table is touched.
        QVERIFY_THROWS_EXCEPTION(RangeError, e.editor.ShowLine(number));
        QCOMPARE(e.field(Control::LblZeile), std::to_string(number));
        QVERIFY_THROWS_EXCEPTION(RangeError, e.editor.setCurrentLine(number));
        QVERIFY_THROWS_EXCEPTION(RangeError, e.editor.lineTable().line(number));
        QCOMPARE(e.editor.CurrentLine(), 1);
    }

    void markLblZeileSelectsAll()
    {
        Editor e;
        e.editor.MarkLblZeile();
        QCOMPARE(e.view.selectAllCount(), 1);
    }

    void loadLines()
    {
        Editor e;
        e.type(Control::Lbl1, "unsaved");
        e.editor.loadLines(
            {TextLine::fromText("one"), TextLine::fromText(hexLine("F0 F7")), TextLine()});
        QCOMPARE(e.editor.LineCount(), 3);
        QCOMPARE(e.editor.CurrentLine(), 3);
        QCOMPARE(e.field(Control::LblZeile), std::string("3"));
        QCOMPARE(e.field(Control::Lbl1), std::string());
        QCOMPARE(e.line(1).text().substr(0, 4), std::string_view("one "));
        QVERIFY(e.line(2).isHex());
        QVERIFY(e.line(4).isBlank());

        e.editor.loadLines({});
        QCOMPARE(e.editor.LineCount(), 0);
        QCOMPARE(e.editor.CurrentLine(), 1);
        QVERIFY(e.line(1).isBlank());

        QVERIFY_THROWS_EXCEPTION(RangeError, e.editor.loadLines(std::vector<TextLine>(101)));

        // Ending the load on another line shows that line only: the last
        // line read, a hex line with columns 70-71 filled, is left as read.
        const TextLine hex = TextLine::fromText(std::string(69, '1') + "xy$");
        e.editor.loadLines({TextLine::fromText("one"), hex}, 1);
        QCOMPARE(e.editor.CurrentLine(), 1);
        QCOMPARE(e.editor.LineCount(), 2);
        QVERIFY(!e.view.hexState());
        QCOMPARE(e.line(2), hex);
    }

    void lastNonBlankLine()
    {
        Editor e;
        QCOMPARE(e.editor.lastNonBlankLine(), 0);
        e.putLine(5, "x");
        QCOMPARE(e.editor.lastNonBlankLine(), 5);
        e.putLine(100, std::string(71, ' ') + "$"); // a hex tag alone is not blank
        QCOMPARE(e.editor.lastNonBlankLine(), 100);
    }
};

QTEST_GUILESS_MAIN(TestLineEditor)
#include "tst_lineeditor.moc"
