#include "TelegramHex.h"
#include "lines/LineEditor.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"
#include "send/SendTelegram.h"

#include <QtTest>

using namespace korvan;
using korvan::test::hexOf;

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

} // namespace

class TestSendTelegram : public QObject {
    Q_OBJECT

private slots:
    // The send path: fields typed but not yet stored are stored first, the
    // table keeps lower case and the active line does not move.
    void storeAndBuild()
    {
        Editor e;
        e.view.setText(Control::Lbl1, "Volume");
        std::vector<Byte> text = storeAndBuildTelegram(e.editor, false);
        const TextTelegram expected = BuildTextTelegram(TextLine::fromText("Volume"));
        QCOMPARE(hexOf(text), hexOf(expected));

        e.put(6, hexLine("f7 01"));
        e.put(7, "T");
        e.editor.setCurrentLine(5);
        e.editor.ShowLine(5);
        e.view.setHexState(true); // click on the Hex box
        e.view.setText(Control::LblHex, "f0 7e");
        const std::vector<Byte> hex = storeAndBuildTelegram(e.editor, true);
        QCOMPARE(hexOf(hex), QByteArray("F0 7E F7 01"));
        QCOMPARE(e.editor.CurrentLine(), 5);
        QCOMPARE(e.editor.lineTable().line(5).text().substr(0, 5), std::string_view("f0 7e"));
        QVERIFY(e.editor.lineTable().line(5).isHex());

        // Over capacity: the store stands, the error goes to the caller.
        for (int n = 5; n <= 40; ++n)
            e.put(n, hexLine(std::string(68, 'a')));
        e.editor.ShowLine(5);
        e.view.setText(Control::LblHex, "00");
        QVERIFY_THROWS_EXCEPTION(RangeError, storeAndBuildTelegram(e.editor, true));
        QCOMPARE(e.editor.lineTable().line(5).text().substr(0, 3), std::string_view("00 "));
    }
};

QTEST_GUILESS_MAIN(TestSendTelegram)
#include "tst_sendtelegram.moc"
