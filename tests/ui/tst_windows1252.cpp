/*
 * Checks the conversion between Windows-1252 bytes and Qt text in both directions. Single bytes
 * are decoded and encoded again and compared with Qt's own converter where it has one, chosen
 * texts show what becomes of characters the code page lacks, and a QLineEdit carries bytes through
 * a real field. QTest runs encodes once for each row that encodes_data lays down; the other tests
 * stand alone.
 */
#include "TestRunners.h"

#include "ui/Windows1252.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QTest>

using korvan::ui::fromWindows1252;
using korvan::ui::toWindows1252;

class TestWindows1252 : public QObject {
    Q_OBJECT
private slots:
    void everyByteSurvivesARoundTrip()
    {
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const QString text = fromWindows1252(byte);
            // One UTF-16 unit for each byte keeps positions in the text equal to positions in the
            // bytes.
            QCOMPARE(text.size(), 1);
            QCOMPARE(toWindows1252(text), byte);
        }
    }

    void decodesAsTheCodePageDoes()
    {
        // Where Qt has a converter for the code page, every byte must agree.
        QStringDecoder reference("windows-1252");
        if (!reference.isValid())
            QSKIP("this Qt has no converter for windows-1252 to compare with");
        for (int b = 1; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            QCOMPARE(fromWindows1252(std::string(1, byte)), reference(QByteArray(1, byte)));
        }
        // The one exception: a field shows a NUL as a visible stand-in.
        QCOMPARE(fromWindows1252(std::string(1, '\0')), QString(QChar(0x2400)));
    }

    void encodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("ascii") << QStringLiteral("Ab 1$") << QByteArray("Ab 1$");
        QTest::addRow("latin-1 letters") << QStringLiteral("\u00e4\u00f6\u00fc\u00df\u00ff")
                                         << QByteArray("\xe4\xf6\xfc\xdf\xff");
        QTest::addRow("code page extras")
            << QStringLiteral("\u20ac\u2026\u0160\u0178") << QByteArray("\x80\x85\x8a\x9f");
        QTest::addRow("outside the code page")
            << QStringLiteral("a\u0100b\u4e2d") << QByteArray("a?b?");
        // U+1F3B9 takes two UTF-16 units, so the text is four units long, yet only three bytes
        // come out: the pair counts as one character and gives one "?".
        QTest::addRow("one character from two halves")
            << QString::fromUcs4(U"x\U0001F3B9y") << QByteArray("x?y");
        QTest::addRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
        QTest::addRow("empty") << QString() << QByteArray();
    }
    void encodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(toWindows1252(text)), bytes);
    }

    void aLineEditCarriesEveryByte()
    {
        // The bytes that a real edit field hands back unchanged, between two
        // ordinary letters so that neither end is a blank.
        QLineEdit edit;
        // Each line is three characters long, so the limit of 7 cuts nothing off.
        edit.setMaxLength(7);
        // Gathers the failing bytes instead of stopping at the first, so that the loop tries all
        // 256.
        QList<int> lost;
        for (int b = 0; b < 256; ++b) {
            const std::string line = std::string("A") + static_cast<char>(b) + "Z";
            edit.setText(fromWindows1252(line));
            if (toWindows1252(edit.text()) != line)
                lost.append(b);
        }
        QCOMPARE(lost, QList<int>());
    }
};

int runWindows1252Tests(int argc, char** argv)
{
    TestWindows1252 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows1252.moc"
