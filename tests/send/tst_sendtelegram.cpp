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
    // table keeps lower case and the active line does not move. The bytes
    // are written out here, not built by the code under test.
    void storeAndBuild_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("text line typed into Lbl1")
            << false
            << QByteArray(
                   "F0 00 7E 4B 01 00 05 00 49 39 29 00 01 56 6F 6C 75 6D 65 00 20 20 20 20 20 "
                   "20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 "
                   "20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 "
                   "00 20 20 20 20 20 20 20 00 20 20 20 20 20 20 20 00 20 20 20 F7");
        QTest::addRow("hex run typed into LblHex, one hex line after it")
            << true << QByteArray("F0 7E F7 01");
    }
    void storeAndBuild()
    {
        QFETCH(bool, hex);
        QFETCH(QByteArray, expected);
        Editor e;
        e.put(6, hexLine("f7 01"));
        e.put(7, "T");
        e.editor.setCurrentLine(5);
        e.editor.ShowLine(5);
        if (hex) {
            e.view.setHexState(true); // click on the Hex box
            e.view.setText(Control::LblHex, "f0 7e");
        } else {
            e.view.setText(Control::Lbl1, "Volume");
        }
        QCOMPARE(hexOf(storeAndBuildTelegram(e.editor, hex)), expected);
        QCOMPARE(e.editor.CurrentLine(), 5);
        const TextLine stored = e.editor.lineTable().line(5);
        QCOMPARE(stored.isHex(), hex);
        QCOMPARE(stored.text().substr(0, 6), std::string_view(hex ? "f0 7e " : "Volume"));
    }

    // Over capacity: the store stands, the error goes to the caller.
    void overCapacity()
    {
        Editor e;
        for (int n = 5; n <= 40; ++n)
            e.put(n, hexLine(std::string(68, 'a')));
        e.editor.setCurrentLine(5);
        e.editor.ShowLine(5);
        e.view.setText(Control::LblHex, "00");
        QVERIFY_THROWS_EXCEPTION(RangeError, storeAndBuildTelegram(e.editor, true));
        QCOMPARE(e.editor.lineTable().line(5).text().substr(0, 3), std::string_view("00 "));
    }
};

QTEST_GUILESS_MAIN(TestSendTelegram)
#include "tst_sendtelegram.moc"
