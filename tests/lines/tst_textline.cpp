#include "lines/RangeError.h"
#include "lines/TextLine.h"

#include <QtTest>

using namespace korvan;

namespace {

std::array<std::string, LabelCount> labels(std::initializer_list<std::string> first)
{
    std::array<std::string, LabelCount> l;
    std::size_t i = 0;
    for (const std::string& s : first)
        l[i++] = s;
    return l;
}

QByteArray bytes(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

class TestTextLine : public QObject {
    Q_OBJECT

private slots:
    void padTo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("empty to 7") << QByteArray() << 7 << QByteArray("       ");
        QTest::addRow("eight letters to 7") << QByteArray("Abcdefgh") << 7 << QByteArray("Abcdefg");
        QTest::addRow("exact length") << QByteArray("Volume") << 6 << QByteArray("Volume");
        QTest::addRow("300 to 72") << QByteArray(300, 'x') << 72 << QByteArray(72, 'x');
        QTest::addRow("short keeps inner blanks") << QByteArray("a b") << 5 << QByteArray("a b  ");
        QTest::addRow("to zero") << QByteArray("abc") << 0 << QByteArray();
    }
    void padTo()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(PadTo(text.toStdString(), length)), expected);
    }

    void fieldText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("all blank") << QByteArray() << 1 << 7 << QByteArray();
        QTest::addRow("inner and leading blanks stay")
            << QByteArray("  ab c ") << 1 << 7 << QByteArray("  ab c");
        QTest::addRow("tab at the end stays") << QByteArray("ab\t") << 1 << 7 << QByteArray("ab\t");
        QTest::addRow("range in the middle")
            << QByteArray("1234567890") << 4 << 3 << QByteArray("456");
        QTest::addRow("column 72 alone") << QByteArray(71, ' ') + "$" << 72 << 1 << QByteArray("$");
        QTest::addRow("NUL is not a blank")
            << QByteArray("a\0", 2) << 1 << 7 << QByteArray("a\0", 2);
    }
    void fieldText()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, first);
        QFETCH(int, width);
        QFETCH(QByteArray, expected);
        const TextLine l = TextLine::fromText(std::string_view(line.constData(), line.size()));
        QCOMPARE(bytes(FieldText(l, first, width)), expected);
    }

    void rangeErrors_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("width");
        QTest::addRow("column 0") << 0 << 1;
        QTest::addRow("past column 72") << 70 << 4;
        QTest::addRow("width 0") << 1 << 0;
    }
    void rangeErrors()
    {
        QFETCH(int, first);
        QFETCH(int, width);
        TextLine line;
        QVERIFY_THROWS_EXCEPTION(RangeError, FieldText(line, first, width));
        QVERIFY_THROWS_EXCEPTION(RangeError, line.at(first == 0 ? 0 : 73));
        QVERIFY_THROWS_EXCEPTION(RangeError, line.set(first == 0 ? 0 : 73, 'x'));
        try {
            line.at(0);
        } catch (const RangeError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Fehler bei Bereichsprüfung"));
        }
    }

    void composeFromTextView()
    {
        QCOMPARE(ComposeFromTextView({}, "").text(), std::string(72, ' '));

        const TextLine two = ComposeFromTextView(labels({"ab", "cd"}), "");
        QCOMPARE(two.text(), "ab     cd" + std::string(63, ' '));
        QCOMPARE(SpreadToViews(two).hex, std::string("ab     cd"));

        // Lbl5 is six wide, so Lbl6 starts in column 35.
        const TextLine full =
            ComposeFromTextView(labels({"1111111", "2222222", "3333333", "4444444", "555555",
                                        "6666666", "7777777", "8888888", "9999999", "AAAAAAA"}),
                                "$");
        QCOMPARE(full.at(34), '5');
        QCOMPARE(full.at(35), '6');
        QCOMPARE(full.at(69), 'A');
        QCOMPARE(full.at(70), ' ');
        QCOMPARE(full.at(71), ' ');
        QCOMPARE(full.at(72), '$');
        QVERIFY(full.isHex());

        // Overlong field texts are cut to the field's width.
        const TextLine cut = ComposeFromTextView(labels({"12345678", "", "", "", "1234567"}), "xy");
        QCOMPARE(cut.at(8), ' ');
        QCOMPARE(cut.at(34), '6');
        QCOMPARE(cut.at(35), ' ');
        QCOMPARE(cut.at(72), 'x');
    }

    void composeFromHexView()
    {
        const std::string hex(68, 'F');
        const TextLine line = ComposeFromHexView(hex);
        QCOMPARE(line.text().substr(0, 68), std::string_view(hex));
        QCOMPARE(line.text().substr(68), std::string_view("    "));
        QVERIFY(!line.isHex());
    }

    void spreadToViews()
    {
        TextLine line = TextLine::fromText("Volume Pan    Reverb");
        line.set(72, '$');
        const ViewTexts v = SpreadToViews(line);
        QCOMPARE(v.labels[0], std::string("Volume"));
        QCOMPARE(v.labels[1], std::string("Pan"));
        QCOMPARE(v.labels[2], std::string("Reverb"));
        QCOMPARE(v.labels[3], std::string());
        QCOMPARE(v.tag, std::string("$"));
        QCOMPARE(v.hex, std::string("Volume Pan    Reverb"));
        QCOMPARE(SpreadToViews(TextLine()).tag, std::string());
    }

    // Spreading and composing again keeps every byte the fields carry: a
    // text-view round trip gives columns 1-69 and 72 back and blanks 70-71, a
    // hex-view round trip gives columns 1-68 back and blanks 69-72.
    void roundTripKeepsEveryByte_data()
    {
        QTest::addColumn<int>("start");
        for (int start = 0; start < 256; start += 72)
            QTest::addRow("bytes from 0x%02x", start) << start;
    }
    void roundTripKeepsEveryByte()
    {
        QFETCH(int, start);
        std::string text;
        for (int i = 0; i < LineWidth; ++i)
            text.push_back(static_cast<char>((start + i) % 256));
        const TextLine line = TextLine::fromText(text);
        const ViewTexts v = SpreadToViews(line);

        const TextLine fromText = ComposeFromTextView(v.labels, v.tag);
        for (int c = 1; c <= LineWidth; ++c) {
            const char expected = (c == 70 || c == 71) ? ' ' : line.at(c);
            QVERIFY2(fromText.at(c) == expected,
                     qPrintable(QString("text view, column %1").arg(c)));
        }
        const TextLine fromHex = ComposeFromHexView(v.hex);
        for (int c = 1; c <= LineWidth; ++c) {
            const char expected = c > 68 ? ' ' : line.at(c);
            QVERIFY2(fromHex.at(c) == expected, qPrintable(QString("hex view, column %1").arg(c)));
        }
    }

    void blankAndKind()
    {
        TextLine line;
        QVERIFY(line.isBlank());
        QVERIFY(!line.isHex());
        line.setTag(true);
        QVERIFY(!line.isBlank());
        QVERIFY(line.isHex());
        line.set(72, '#'); // any other tag is a text line
        QVERIFY(!line.isHex());
    }
};

QTEST_GUILESS_MAIN(TestTextLine)
#include "tst_textline.moc"
