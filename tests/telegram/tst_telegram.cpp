#include "TelegramHex.h"
#include "lines/LineTable.h"
#include "lines/RangeError.h"
#include "telegram/Telegram.h"

#include <QRandomGenerator>
#include <QtTest>

#include <optional>

using namespace korvan;
using korvan::test::hexOf;

namespace {

TextLine lineWith(std::initializer_list<std::pair<int, unsigned char>> columns)
{
    TextLine line;
    for (auto [column, code] : columns)
        line.set(column, static_cast<char>(code));
    return line;
}

std::string hexLine(std::string_view text)
{
    std::string s = PadTo(text, LineWidth);
    s[71] = HexTag;
    return s;
}

// Unpacks the seven-in-eight payload of a text telegram, independently of
// the encoder's bit walk.
std::vector<Byte> unpack(const TextTelegram& t)
{
    std::vector<Byte> payload;
    for (std::size_t group = 0; group < 11; ++group) {
        const std::size_t high = 11 + 8 * group;
        const std::size_t count = group < 10 ? 7 : 3;
        for (std::size_t j = 0; j < count; ++j)
            payload.push_back(static_cast<Byte>(t[high + 1 + j] | (((t[high] >> j) & 1) << 7)));
    }
    return payload;
}

// The text telegram as the layout's own walk describes it: one running
// high-bit byte shifted right for each payload byte. Written apart from the
// encoder so that a faster encoder is checked against the plain algorithm.
TextTelegram referenceTextTelegram(const TextLine& line)
{
    std::vector<Byte> payload{0x01};
    for (int c = 1; c <= 34; ++c)
        payload.push_back(static_cast<Byte>(line.at(c)));
    payload.insert(payload.end(), {0x20, 0x20});
    for (int c = 35; c <= 69; ++c)
        payload.push_back(static_cast<Byte>(line.at(c)));
    payload.push_back(0x20);

    TextTelegram t{};
    const Byte head[] = {0xF0, 0x00, 0x7E, 0x4B, 0x01, 0x00, 0x05, 0x00, 0x49};
    std::copy(std::begin(head), std::end(head), t.begin());
    Byte sum = 0, x = 0, high = 0;
    std::size_t highAt = 11, next = 12;
    int inGroup = 0;
    for (Byte b : payload) {
        sum = static_cast<Byte>(sum + b);
        x ^= b;
        high = static_cast<Byte>((high >> 1) | ((b >> 7) << 6));
        t[next++] = b & 0x7F;
        if (++inGroup == 7) {
            t[highAt] = high;
            highAt = next++;
            high = 0;
            inGroup = 0;
        }
    }
    t[highAt] = static_cast<Byte>(high >> (7 - inGroup));
    t[9] = sum & 0x7F;
    t[10] = x & 0x7F;
    t[95] = 0xF7;
    return t;
}

// The hex run as the scan describes it: an upper-cased copy of each line,
// digits by their code range, values by the formula. Empty optional: the
// run holds more than TelegramCapacity bytes.
std::optional<std::vector<Byte>> referenceHexTelegram(const LineTable& table, int first)
{
    auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x46; };
    auto value = [](unsigned char c) { return c - 0x30 <= 9 ? c - 0x30 : c - 0x37; };
    std::vector<Byte> bytes;
    for (int n = first; n <= 100 && (n == first || table.line(n).isHex()); ++n) {
        std::string text(table.line(n).text());
        for (char& c : text)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        for (std::size_t p = 0; p < 68;) {
            const auto a = static_cast<unsigned char>(text[p]);
            const auto b = static_cast<unsigned char>(text[p + 1]);
            if (isDigit(a) && isDigit(b)) {
                if (bytes.size() == TelegramCapacity)
                    return std::nullopt;
                bytes.push_back(static_cast<Byte>(16 * value(a) + value(b)));
                p += 2;
            } else {
                p += 1;
            }
        }
    }
    return bytes;
}

} // namespace

class TestTelegram : public QObject {
    Q_OBJECT

private slots:
    // The maker's identifier in its extended form, 00 7E 4B, pinned as the
    // unit receives it.
    void blankLine()
    {
        QByteArray expected = "F0 00 7E 4B 01 00 05 00 49 01 01 00 01 20 20 20 20 20 20";
        for (int g = 0; g < 9; ++g)
            expected += " 00 20 20 20 20 20 20 20";
        expected += " 00 20 20 20 F7";
        QCOMPARE(hexOf(BuildTextTelegram(TextLine())), expected);
    }

    void volumeInColumnsOneToSix()
    {
        const TextTelegram t = BuildTextTelegram(TextLine::fromText("Volume"));
        QCOMPARE(t[9], Byte(0x39));
        QCOMPARE(t[10], Byte(0x29));
        QCOMPARE(hexOf(std::vector<Byte>(t.begin() + 11, t.begin() + 19)),
                 QByteArray("00 01 56 6F 6C 75 6D 65"));
    }

    void highBits_data()
    {
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expected");
        QTest::addRow("column 1 is bit 1 of group 1") << QList<int>{1} << 11 << 0x02;
        QTest::addRow("column 6 is bit 6 of group 1") << QList<int>{6} << 11 << 0x40;
        QTest::addRow("column 7 starts group 2") << QList<int>{7} << 19 << 0x01;
        QTest::addRow("column 35 follows the two blanks") << QList<int>{35} << 51 << 0x04;
        QTest::addRow("columns 68 and 69") << QList<int>{68, 69} << 91 << 0x03;
        QTest::addRow("column 68 alone") << QList<int>{68} << 91 << 0x01;
        QTest::addRow("column 69 alone") << QList<int>{69} << 91 << 0x02;
    }
    void highBits()
    {
        QFETCH(QList<int>, columns);
        QFETCH(int, offset);
        QFETCH(int, expected);
        TextLine line;
        for (int c : columns)
            line.set(c, static_cast<char>(0xE4));
        QCOMPARE(int(BuildTextTelegram(line)[static_cast<std::size_t>(offset)]), expected);
    }

    void checksUseTheFullByte()
    {
        const TextTelegram t = BuildTextTelegram(lineWith({{1, 0xE4}}));
        QCOMPARE(t[11], Byte(0x02));
        QCOMPARE(t[13], Byte(0x64));
        QCOMPARE(t[9], Byte(0x45));
        QCOMPARE(t[10], Byte(0x45));
    }

    void tagColumnsNeverReachTheTelegram()
    {
        const TextTelegram plain = BuildTextTelegram(TextLine::fromText("Volume"));
        TextLine changed = TextLine::fromText("Volume");
        changed.set(70, 'x');
        changed.set(71, char(0xFF));
        changed.set(72, '$');
        QCOMPARE(BuildTextTelegram(changed), plain);
    }

    // Any line: 96 bytes, framed, every inner byte below 0x80, and the
    // payload and both checks recover the line's columns.
    void randomLinesRoundTrip()
    {
        QRandomGenerator random(20261215);
        for (int round = 0; round < 200; ++round) {
            TextLine line;
            for (int c = 1; c <= LineWidth; ++c)
                line.set(c, static_cast<char>(random.bounded(256)));
            const TextTelegram t = BuildTextTelegram(line);
            QCOMPARE(t.front(), Byte(0xF0));
            QCOMPARE(t.back(), Byte(0xF7));
            for (std::size_t i = 1; i < 95; ++i)
                QVERIFY2(t[i] < 0x80, qPrintable(QString("offset %1").arg(i)));
            const std::vector<Byte> payload = unpack(t);
            QCOMPARE(payload.size(), std::size_t(73));
            QCOMPARE(payload[0], Byte(0x01));
            for (int c = 1; c <= 34; ++c)
                QCOMPARE(payload[static_cast<std::size_t>(c)], static_cast<Byte>(line.at(c)));
            QCOMPARE(payload[35], Byte(0x20));
            QCOMPARE(payload[36], Byte(0x20));
            for (int c = 35; c <= 69; ++c)
                QCOMPARE(payload[static_cast<std::size_t>(c + 2)], static_cast<Byte>(line.at(c)));
            QCOMPARE(payload[72], Byte(0x20));
            unsigned sum = 0;
            Byte x = 0;
            for (Byte b : payload) {
                sum += b;
                x ^= b;
            }
            QCOMPARE(t[9], Byte(sum % 256 & 0x7F));
            QCOMPARE(t[10], Byte(x & 0x7F));
        }
    }

    // Byte for byte what the plain walk gives, over lines of any bytes and
    // over lines of mostly printable text.
    void textMatchesThePlainWalk()
    {
        QRandomGenerator random(8121);
        for (int round = 0; round < 200000; ++round) {
            TextLine line;
            const bool anyByte = round % 2 == 0;
            for (int c = 1; c <= LineWidth; ++c)
                line.set(c, static_cast<char>(anyByte ? random.bounded(256)
                                                      : 0x20 + random.bounded(0x60)));
            const TextTelegram expected = referenceTextTelegram(line);
            if (BuildTextTelegram(line) != expected)
                QFAIL(qPrintable("line " + QByteArray(line.toString().data(), 72).toHex()));
        }
    }

    // Random tables full of digits, both cases, the seven codes between "9"
    // and "A", near misses and blanks; random tags and first lines, so that
    // runs end at text lines, at line 100 and beyond the capacity.
    void hexMatchesThePlainScan()
    {
        const std::string alphabet = "0123456789:;<=>?@ABCDEFabcdef   GgZz/$\x80\xC4\xE4";
        QRandomGenerator random(4402);
        int overCapacity = 0;
        for (int round = 0; round < 3000; ++round) {
            LineTable table;
            const int hexChance = 50 + random.bounded(51); // percent
            for (int n = 1; n <= MaxLines; ++n) {
                std::string text(LineWidth, ' ');
                for (int c = 0; c < 71; ++c)
                    text[std::size_t(c)] = alphabet[random.bounded(int(alphabet.size()))];
                text[71] = random.bounded(100) < hexChance ? HexTag : ' ';
                table.setLine(n, TextLine::fromText(text));
            }
            const int first = 1 + random.bounded(MaxLines);
            const std::optional<std::vector<Byte>> expected = referenceHexTelegram(table, first);
            if (!expected) {
                ++overCapacity;
                QVERIFY_THROWS_EXCEPTION(RangeError, BuildHexTelegram(table, first));
                continue;
            }
            QCOMPARE(hexOf(BuildHexTelegram(table, first)), hexOf(*expected));
        }
        // Both outcomes were reached.
        QVERIFY(overCapacity > 0 && overCapacity < 3000);
    }

    void hexPairToByte_data()
    {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<int>("expected");
        QTest::addRow("00") << "00" << 0x00;
        QTest::addRow("F7") << "F7" << 0xF7;
        QTest::addRow("lower case") << "ab" << 0xAB;
        QTest::addRow("3 and colon") << "3:" << 0x33;
        QTest::addRow("two at signs") << "@@" << 0x99;
        QTest::addRow("semicolon to question mark") << ";?" << 0x48;
        QTest::addRow("9A") << "9A" << 0x9A;
        QTest::addRow("FF") << "ff" << 0xFF;
    }
    void hexPairToByte()
    {
        QFETCH(QString, pair);
        QFETCH(int, expected);
        const QByteArray b = pair.toLatin1();
        QVERIFY(isHexDigit(b[0]) && isHexDigit(b[1]));
        QCOMPARE(int(HexPairToByte(b[0], b[1])), expected);
    }

    void hexDigits()
    {
        int count = 0;
        for (int c = 0; c < 256; ++c)
            count += isHexDigit(static_cast<char>(c)) ? 1 : 0;
        QCOMPARE(count, 23 + 6); // 0x30..0x46 and a..f
        for (char c : std::string("GgZz/ \t$\xC4\xE4"))
            QVERIFY2(!isHexDigit(c),
                     qPrintable(QString::number(static_cast<unsigned char>(c), 16)));
    }

    void hexRun_data()
    {
        QTest::addColumn<QStringList>("lines"); // from line `first` on; "T:" marks a text line
        QTest::addColumn<int>("first");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("run ends at a text line")
            << QStringList{"F0 00 01 02", "f7 abc d", "T:11", "33"} << 5
            << QByteArray("F0 00 01 02 F7 AB");
        QTest::addRow("run ends at line 100") << QStringList{"F0F7"} << 100 << QByteArray("F0 F7");
        QTest::addRow("odd digits") << QStringList{"3: @@ 9A"} << 1 << QByteArray("33 99 9A");
        QTest::addRow("no pair") << QStringList{"1 2 x G0", "T:11"} << 1 << QByteArray();
        QTest::addRow("34 pairs without blanks")
            << QStringList{QString("12").repeated(34)} << 1
            << QByteArray("12").append(QByteArray(" 12").repeated(33));
        QTest::addRow("pair in columns 68 and 69 of a following line")
            << QStringList{"01", QString(67, ' ') + "AB"} << 1 << QByteArray("01 AB");
        QTest::addRow("digits in columns 69 and 70 give nothing")
            << QStringList{"01", QString(68, ' ') + "AB"} << 1 << QByteArray("01");
        QTest::addRow("digits in columns 70 and 71 give nothing")
            << QStringList{"01", QString(69, ' ') + "AB"} << 1 << QByteArray("01");
    }
    void hexRun()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, first);
        QFETCH(QByteArray, expected);
        LineTable table;
        int n = first;
        for (const QString& l : lines) {
            const std::string text = l.toStdString();
            table.setLine(n++,
                          TextLine::fromText(l.startsWith("T:") ? text.substr(2) : hexLine(text)));
        }
        // The line before the run is a hex line too, and never joins.
        if (first > 1)
            table.setLine(first - 1, TextLine::fromText(hexLine("EE")));
        QCOMPARE(hexOf(BuildHexTelegram(table, first)), expected);
    }

    void capacity_data()
    {
        QTest::addColumn<int>("pairsInLine31");
        QTest::addColumn<int>("expectedSize"); // -1: range error
        QTest::addRow("1020 bytes") << 0 << 1020;
        QTest::addRow("1024 bytes") << 4 << 1024;
        QTest::addRow("1025 bytes") << 5 << -1;
    }
    void capacity()
    {
        QFETCH(int, pairsInLine31);
        QFETCH(int, expectedSize);
        LineTable table;
        for (int n = 1; n <= 30; ++n)
            table.setLine(n, TextLine::fromText(hexLine(std::string(68, '7'))));
        if (pairsInLine31 > 0)
            table.setLine(31, TextLine::fromText(hexLine(std::string(2 * pairsInLine31, '5'))));
        if (expectedSize < 0) {
            QVERIFY_THROWS_EXCEPTION(RangeError, BuildHexTelegram(table, 1));
        } else {
            const std::vector<Byte> bytes = BuildHexTelegram(table, 1);
            QCOMPARE(bytes.size(), std::size_t(expectedSize));
            QCOMPARE(bytes.back(), Byte(pairsInLine31 > 0 ? 0x55 : 0x77));
        }
    }
};

QTEST_GUILESS_MAIN(TestTelegram)
#include "tst_telegram.moc"
