// Framing a run of bytes into the complete MIDI messages that the real back
// ends send one per event, and the problems that make a run unsendable.

#include "midi/MidiMessages.h"

#include <QTest>

#include <vector>

using namespace korvan;

Q_DECLARE_METATYPE(korvan::MidiResult)

class TestMidiMessages : public QObject {
    Q_OBJECT

private slots:
    void framesCompleteMessages_data();
    void framesCompleteMessages();
    void refusesWhatFormsNoMessage_data();
    void refusesWhatFormsNoMessage();
    void refusalForgetsEarlierMessages();
};

namespace {

using Messages = QList<QByteArray>;

MidiResult frame(const QByteArray& run, Messages& messages, std::size_t& offset)
{
    std::vector<MidiMessage> framed;
    const MidiResult result =
        frameMidiMessages(reinterpret_cast<const std::uint8_t*>(run.constData()),
                          std::size_t(run.size()), framed, offset);
    messages.clear();
    for (const MidiMessage& m : framed)
        messages << QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
    return result;
}

Messages hex(std::initializer_list<const char*> parts)
{
    Messages list;
    for (const char* p : parts)
        list << QByteArray::fromHex(p);
    return list;
}

} // namespace

void TestMidiMessages::framesCompleteMessages_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<Messages>("messages");

    QTest::addRow("nothing") << QByteArray() << Messages{};
    QTest::addRow("one SysEx") << QByteArray::fromHex("F07D0102F7") << hex({"F07D0102F7"});
    QTest::addRow("empty SysEx") << QByteArray::fromHex("F0F7") << hex({"F0F7"});
    QTest::addRow("two SysEx back to back")
        << QByteArray::fromHex("F001F7F00203F7") << hex({"F001F7", "F00203F7"});
    QTest::addRow("each channel message size")
        << QByteArray::fromHex("804000904064A04010B00107C005D020E00040")
        << hex({"804000", "904064", "A04010", "B00107", "C005", "D020", "E00040"});
    QTest::addRow("running status expanded")
        << QByteArray::fromHex("90407F417F427F") << hex({"90407F", "90417F", "90427F"});
    QTest::addRow("running status of a one-byte message")
        << QByteArray::fromHex("C0050607") << hex({"C005", "C006", "C007"});
    QTest::addRow("running status survives real-time")
        << QByteArray::fromHex("B00107F80108") << hex({"B00107", "F8", "B00108"});
    QTest::addRow("running status replaced by a new one")
        << QByteArray::fromHex("9040408141004200") << hex({"904040", "814100", "814200"});
    QTest::addRow("real-time byte inside a note-on")
        << QByteArray::fromHex("9040F87F") << hex({"F8", "90407F"});
    QTest::addRow("real-time byte after the status of a note-on")
        << QByteArray::fromHex("90FA407F") << hex({"FA", "90407F"});
    QTest::addRow("real-time byte inside a SysEx")
        << QByteArray::fromHex("F07D01F802F7") << hex({"F8", "F07D0102F7"});
    QTest::addRow("real-time bytes inside a SysEx keep their order")
        << QByteArray::fromHex("F0FE01FC02F7") << hex({"FE", "FC", "F00102F7"});
    QTest::addRow("real-time bytes alone")
        << QByteArray::fromHex("F8FAFBFCFEFF") << hex({"F8", "FA", "FB", "FC", "FE", "FF"});
    QTest::addRow("system common messages")
        << QByteArray::fromHex("F105F20010F307F6") << hex({"F105", "F20010", "F307", "F6"});
    QTest::addRow("undefined system common bytes are one-byte messages")
        << QByteArray::fromHex("F4F5904040") << hex({"F4", "F5", "904040"});
    QTest::addRow("undefined real-time bytes inside a message")
        << QByteArray::fromHex("B0F901FD07") << hex({"F9", "FD", "B00107"});
    QTest::addRow("SysEx then running status needs a new status")
        << QByteArray::fromHex("F001F7904040") << hex({"F001F7", "904040"});
}

void TestMidiMessages::framesCompleteMessages()
{
    QFETCH(QByteArray, run);
    QFETCH(Messages, messages);

    Messages got;
    std::size_t offset = 99;
    QCOMPARE(frame(run, got, offset), MidiError::NoError);
    QCOMPARE(got, messages);
}

void TestMidiMessages::refusesWhatFormsNoMessage_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<MidiResult>("code");
    QTest::addColumn<int>("offset");
    // What the user is told about the byte at the offset.
    QTest::addColumn<QString>("problem");

    QTest::addRow("data byte at the start")
        << QByteArray::fromHex("40F001F7") << MidiError::DataWithoutStatus << 0
        << QStringLiteral("data byte 40 has no status byte before it");
    QTest::addRow("stray data byte after a SysEx")
        << QByteArray::fromHex("F001F7409040") << MidiError::DataWithoutStatus << 3
        << QStringLiteral("data byte 40 has no status byte before it");
    QTest::addRow("system common ends running status")
        << QByteArray::fromHex("904040F64040") << MidiError::DataWithoutStatus << 4
        << QStringLiteral("data byte 40 has no status byte before it");
    QTest::addRow("undefined system common ends running status")
        << QByteArray::fromHex("904040F540") << MidiError::DataWithoutStatus << 4
        << QStringLiteral("data byte 40 has no status byte before it");
    QTest::addRow("data byte after a song select")
        << QByteArray::fromHex("F30102") << MidiError::DataWithoutStatus << 2
        << QStringLiteral("data byte 02 has no status byte before it");
    QTest::addRow("end of exclusive alone")
        << QByteArray::fromHex("F7") << MidiError::StrayEndOfExclusive << 0
        << QStringLiteral("F7 ends a SysEx that no F0 began");
    QTest::addRow("end of exclusive twice")
        << QByteArray::fromHex("F001F7F7") << MidiError::StrayEndOfExclusive << 3
        << QStringLiteral("F7 ends a SysEx that no F0 began");
    QTest::addRow("SysEx without its end")
        << QByteArray::fromHex("904040F07D0102") << MidiError::UnterminatedExclusive << 3
        << QStringLiteral("the SysEx begun here is not ended by an F7");
    QTest::addRow("SysEx ended by a status byte")
        << QByteArray::fromHex("F07D01904040F7") << MidiError::UnterminatedExclusive << 0
        << QStringLiteral("the SysEx begun here is not ended by an F7");
    QTest::addRow("SysEx ended by another SysEx")
        << QByteArray::fromHex("F001F002F7") << MidiError::UnterminatedExclusive << 0
        << QStringLiteral("the SysEx begun here is not ended by an F7");
    QTest::addRow("note-on cut by the end")
        << QByteArray::fromHex("C0059040") << MidiError::IncompleteMessage << 2
        << QStringLiteral("the message 90 lacks data bytes");
    QTest::addRow("status byte alone") << QByteArray::fromHex("B0") << MidiError::IncompleteMessage
                                       << 0 << QStringLiteral("the message B0 lacks data bytes");
    QTest::addRow("note-on cut by the next status")
        << QByteArray::fromHex("9040C005") << MidiError::IncompleteMessage << 0
        << QStringLiteral("the message 90 lacks data bytes");
    QTest::addRow("running status cut by the end")
        << QByteArray::fromHex("90407F41") << MidiError::IncompleteMessage << 3
        << QStringLiteral("the running-status message from here lacks data bytes");
    QTest::addRow("note-on cut by an end of exclusive")
        << QByteArray::fromHex("9040F7") << MidiError::IncompleteMessage << 0
        << QStringLiteral("the message 90 lacks data bytes");
    QTest::addRow("song position cut by a real-time byte and the end")
        << QByteArray::fromHex("F200F8") << MidiError::IncompleteMessage << 0
        << QStringLiteral("the message F2 lacks data bytes");
}

void TestMidiMessages::refusesWhatFormsNoMessage()
{
    QFETCH(QByteArray, run);
    QFETCH(MidiResult, code);
    QFETCH(int, offset);
    QFETCH(QString, problem);

    Messages got;
    std::size_t at = 99;
    QCOMPARE(frame(run, got, at), code);
    QCOMPARE(int(at), offset);
    QVERIFY(got.isEmpty());
    const auto value = static_cast<std::uint8_t>(run.at(offset));
    QCOMPARE(QString::fromStdString(korvan::framingProblem(code, value)), problem);
}

void TestMidiMessages::refusalForgetsEarlierMessages()
{
    // A vector that held messages from an earlier run is emptied both when
    // the run frames and when it is refused.
    std::vector<MidiMessage> messages{{0x90, 0x40, 0x40}};
    std::size_t offset = 0;
    const std::uint8_t good[] = {0xC0, 0x05};
    QCOMPARE(frameMidiMessages(good, sizeof good, messages, offset), MidiError::NoError);
    QCOMPARE(messages.size(), std::size_t(1));
    const std::uint8_t bad[] = {0xC0, 0x05, 0x80};
    QCOMPARE(frameMidiMessages(bad, sizeof bad, messages, offset), MidiError::IncompleteMessage);
    QVERIFY(messages.empty());
    QCOMPARE(offset, std::size_t(2));
}

QTEST_GUILESS_MAIN(TestMidiMessages)
#include "tst_midimessages.moc"
