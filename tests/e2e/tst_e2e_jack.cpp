// korvan-tool and TMidiOutput against a real JACK server (dummy driver) and a
// receiver nobody here wrote: jack_midi_dump prints every event it gets. The
// same cases run against jackd2 and against PipeWire (see JackRig.h).

#include "JackRig.h"
#include "RecordingPrompts.h"
#include "ToolRun.h"
#include "WaitUntil.h"
#include "midi/MidiOut.h"
#include "midi/SharedBlock.h"
#include "midihost/HostMidiSystem.h"
#include "midihost/jack/JackBackend.h"
#include "prompts/Prompts.h"
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace korvan;
using namespace korvan::test;

namespace {

// Stateless: the hidden windows it makes live on without it.
korvan::QtMessageWindows portWindows;

QByteArray record(const QByteArray& text, bool hex)
{
    QByteArray line = text.leftJustified(71, ' ', true);
    line += hex ? '$' : ' ';
    return line + "\r\n";
}

// Sends and waits for the completion; false with `error` set when the send
// was refused.
bool sendAndWait(TMidiOutput& output, const QByteArray& bytes, QString& error)
{
    int done = 0;
    output.setOnmidioutput([&](TMidiOutput*) { ++done; });
    try {
        output.SendLongMessage(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::uint16_t(bytes.size()));
    } catch (const EmidioutputError& e) {
        error = QString::fromUtf8(e.what());
        output.setOnmidioutput(nullptr);
        return false;
    }
    const bool completed = waitUntil([&] { return done == 1; }, Timeout);
    output.setOnmidioutput(nullptr);
    if (!completed)
        error = QStringLiteral("no completion");
    return completed;
}

QByteArray hexLines(const QList<QByteArray>& lines)
{
    QByteArray file;
    for (const QByteArray& l : lines)
        file += record(l, true);
    return file + record("end", false);
}

} // namespace

class TestE2eJack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void portsListsTheReceiver();
    void sendDeliversExactBytes_data();
    void sendDeliversExactBytes();
    void sendDeliversCompleteMessages_data();
    void sendDeliversCompleteMessages();
    void runWithoutMessageIsRefused_data();
    void runWithoutMessageIsRefused();
    void collidingNamesReachTheirReceivers();
    void receiverStartedLaterIsAnnounced();
    void sendToUnknownPortFails();
    void receiverGoneGivesErrorOnNextSend();
    void serverKilledGivesErrorOnNextSend();
    void hundredSendsArriveOrFail();
    void noServerListsNothingQuietly();
    void stoppedServerNeverHoldsTheCaller();
    void unansweredServerIsTheReason_data();
    void unansweredServerIsTheReason();

private:
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<JackRig> m_rig;
};

void TestE2eJack::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_rig = std::make_unique<JackRig>();
    QVERIFY2(m_rig->start(),
             "the JACK server with the dummy driver or jack_midi_dump did not start");
}

void TestE2eJack::portsListsTheReceiver()
{
    const ToolRun run = runTool({QStringLiteral("ports")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QStringList names;
    for (int k = 0; k < lines.size(); ++k) {
        const QList<QByteArray> fields = lines[k].split('\t');
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[0], QByteArray::number(k));
        names << QString::fromUtf8(fields[1]);
    }
    QVERIFY2(names.contains(m_rig->receiverPort()), qPrintable(names.join(u',')));
}

void TestE2eJack::sendDeliversExactBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("events");

    QTest::addRow("text line") << record("Hello  World", false) << 96 << 1;

    // Thirty lines of 34 pairs: 1020 bytes.
    QList<QByteArray> thirtyMessages;
    QList<QByteArray> oneMessage;
    for (int i = 0; i < 30; ++i) {
        QByteArray data;
        for (int j = 0; j < 32; ++j)
            data += QByteArray::number((i + j) % 128, 16).rightJustified(2, '0');
        thirtyMessages << "F0" + data + "F7";
        const QByteArray pair = QByteArray::number(i, 16).rightJustified(2, '0');
        oneMessage << (i == 0    ? "F0" + data + pair
                       : i == 29 ? pair + data + "F7"
                                 : pair + data + pair);
    }
    QTest::addRow("thirty SysEx messages in thirty hex lines")
        << hexLines(thirtyMessages) << 1020 << 30;
    QTest::addRow("one SysEx message over thirty hex lines") << hexLines(oneMessage) << 1020 << 1;
    QTest::addRow("several kinds of message in one line")
        << hexLines({"F0 01 F7 90 40 7F F8 f0 02 03 f7 C0 05"}) << 13 << 5;
}

void TestE2eJack::sendDeliversExactBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(int, size);
    QFETCH(int, events);

    const QString path = m_dir.filePath(QStringLiteral("%1.txt").arg(QTest::currentDataTag()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    const ToolRun telegram = runTool({QStringLiteral("telegram"), path, QStringLiteral("1")});
    QCOMPARE(telegram.exitCode, 0);
    QCOMPARE(telegram.out.size(), size);

    const qsizetype before = m_rig->received().size();
    const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                  QStringLiteral("--port"), m_rig->receiverPort()});
    QVERIFY2(send.exitCode == 0, send.err.constData());

    QList<QByteArray> arrived;
    waitUntil(
        [&] {
            arrived = m_rig->received().mid(before);
            qsizetype total = 0;
            for (const QByteArray& e : arrived)
                total += e.size();
            return total >= size;
        },
        Timeout);
    QCOMPARE(arrived.join(), telegram.out);
    QCOMPARE(arrived.size(), events);
}

// JACK carries one complete message per event: running status arrives as
// full messages, a real-time byte inside another message as its own event.
// `telegram` still writes the bytes as the lines hold them.
void TestE2eJack::sendDeliversCompleteMessages_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<QByteArray>>("events");
    auto hex = [](const char* h) { return QByteArray::fromHex(h); };
    QTest::addRow("running status")
        << QByteArray("90 40 7F 41 7F 42 7F")
        << QList<QByteArray>{hex("90407F"), hex("90417F"), hex("90427F")};
    QTest::addRow("real-time byte inside a SysEx")
        << QByteArray("F0 7D 01 F8 02 F7") << QList<QByteArray>{hex("F8"), hex("F07D0102F7")};
    QTest::addRow("real-time byte inside a note-on")
        << QByteArray("90 40 F8 7F") << QList<QByteArray>{hex("F8"), hex("90407F")};
    // PipeWire's JACK library hands MIDI through PipeWire's own event format,
    // which turns a note-on with velocity 0 into a note-off with velocity 64.
    // That is the server's doing; jackd2 passes the bytes as they are.
    QTest::addRow("note-on with velocity 0")
        << QByteArray("90 3C 00")
        << QList<QByteArray>{onPipeWire() ? hex("803C40") : hex("903C00")};
}

void TestE2eJack::sendDeliversCompleteMessages()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<QByteArray>, events);
    const QString path =
        writeFile(QStringLiteral("complete-%1.txt").arg(QTest::currentDataTag()), hexLines({line}));
    const ToolRun telegram = runTool({QStringLiteral("telegram"), path, QStringLiteral("1")});
    QCOMPARE(telegram.out, QByteArray::fromHex(line));

    const qsizetype before = m_rig->received().size();
    const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                  QStringLiteral("--port"), m_rig->receiverPort()});
    QVERIFY2(send.exitCode == 0, send.err.constData());
    QList<QByteArray> arrived;
    waitUntil(
        [&] {
            arrived = m_rig->received().mid(before);
            return arrived.size() >= events.size();
        },
        Timeout);
    QCOMPARE(arrived, events);
}

// Bytes that form no message cannot go out as events: the send is refused
// whole, says why, and nothing arrives.
void TestE2eJack::runWithoutMessageIsRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addRow("stray data byte")
        << QByteArray("F0 7D F7 40 7F") << int(MidiError::DataWithoutStatus);
    QTest::addRow("SysEx without its end")
        << QByteArray("90 40 7F F0 7D 01") << int(MidiError::UnterminatedExclusive);
}

void TestE2eJack::runWithoutMessageIsRefused()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    const QString path =
        writeFile(QStringLiteral("refused-%1.txt").arg(QTest::currentDataTag()), hexLines({line}));
    const qsizetype before = m_rig->received().size();
    const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                  QStringLiteral("--port"), m_rig->receiverPort()});
    QCOMPARE(send.exitCode, 4);
    QVERIFY2(send.err.contains(midiErrorText(MidiResult(code))), send.err.constData());

    // A note sent after the refusal is the first thing the receiver gets:
    // nothing of the refused run came before it, however late.
    const QString marker = writeFile(QStringLiteral("marker.txt"), hexLines({"90 3C 40"}));
    const ToolRun after = runTool({QStringLiteral("send"), marker, QStringLiteral("1"),
                                   QStringLiteral("--port"), m_rig->receiverPort()});
    QVERIFY2(after.exitCode == 0, after.err.constData());
    QList<QByteArray> arrived;
    waitUntil(
        [&] {
            arrived = m_rig->received().mid(before);
            return !arrived.isEmpty();
        },
        Timeout);
    QCOMPARE(arrived, QList<QByteArray>{QByteArray::fromHex("903C40")});
}

// Three receivers whose names agree in their first 31 characters; the first
// goes away, and each remaining name still reaches its own receiver.
void TestE2eJack::collidingNamesReachTheirReceivers()
{
    const QString stem = QStringLiteral("abcdefghijklmnopqrstuvwxyz-1234");
    Receiver a(stem + QStringLiteral("-A")), b(stem + QStringLiteral("-B")), plain(stem);
    QVERIFY(a.start() && b.start() && plain.start());
    const QString listed = JackRig::ports();
    for (const Receiver* r : {&a, &b, &plain})
        QVERIFY2(listed.contains(QLatin1Char('\t') + r->port() + QLatin1Char('\n')),
                 qPrintable(listed));

    a.stop();
    QVERIFY(QTest::qWaitFor([&] { return !JackRig::ports().contains(a.port()); }, Timeout));
    const QString path = writeFile(QStringLiteral("colliding.txt"), record("Hello", false));
    for (Receiver* target : {&b, &plain}) {
        const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                      QStringLiteral("--port"), target->port()});
        QVERIFY2(send.exitCode == 0, send.err.constData());
        QVERIFY(QTest::qWaitFor([&] { return target->received().size() == 1; }, Timeout));
    }
    QCOMPARE(b.received().size(), 1);
    QCOMPARE(plain.received().size(), 1);
    QCOMPARE(b.received().front().size(), 96);
}

// A receiver that starts while the system runs is announced, listed and
// reachable.
void TestE2eJack::receiverStartedLaterIsAnnounced()
{
    RecordingPrompts prompts;
    HostMidiSystem system;
    std::atomic<int> told{0};
    system.midiOutWatch([&] { ++told; });
    TMidiOutput output(portWindows, system, prompts);
    Receiver later(uniqueName("later"));
    auto listed = [&] {
        const std::vector<std::string> names = output.portNames();
        return std::find(names.begin(), names.end(), later.port().toStdString()) != names.end();
    };
    QVERIFY(!listed());
    const int before = told;
    QVERIFY(later.start());
    QVERIFY(QTest::qWaitFor([&] { return told > before && listed(); }, Timeout));

    output.setProductName(later.port().toStdString());
    QVERIFY(output.OpenPort());
    QString error;
    QVERIFY2(sendAndWait(output, QByteArray::fromHex("F07D06F7"), error), qPrintable(error));
    QVERIFY2(QTest::qWaitFor([&] { return later.received().size() == 1; }, Timeout),
             qPrintable(QString::number(later.received().size())));
    QCOMPARE(later.received().front(), QByteArray::fromHex("F07D06F7"));
    output.ClosePort();
}

void TestE2eJack::sendToUnknownPortFails()
{
    const QString path = m_dir.filePath(QStringLiteral("unknown.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(record("x", false));
    f.close();

    struct Case {
        QStringList option;
        QByteArray message;
    };
    const QString upper = m_rig->receiverPort().toUpper();
    const QList<Case> cases = {
        {{QStringLiteral("--port"), QStringLiteral("nobody:input")},
         "MIDI output Device nobody:input not installed"},
        // Names are compared case-sensitively.
        {{QStringLiteral("--port"), upper},
         "MIDI output Device " + upper.toUtf8() + " not installed"},
        {{QStringLiteral("--port-index"), QStringLiteral("999")}, "no MIDI output port 999"},
    };
    for (const Case& c : cases) {
        const ToolRun run =
            runTool(QStringList{QStringLiteral("send"), path, QStringLiteral("1")} + c.option);
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.contains(c.message), run.err.constData());
    }
}

void TestE2eJack::receiverGoneGivesErrorOnNextSend()
{
    const std::size_t blocks = liveSharedBlocks();
    QProcess receiver;
    const QString name = uniqueName("gone");
    dieWithUs(receiver);
    receiver.start(QStringLiteral("jack_midi_dump"), {name});
    QVERIFY(receiver.waitForStarted(Timeout));
    QVERIFY(JackRig::waitForPort(name + QStringLiteral(":input")));

    RecordingPrompts prompts;
    HostMidiSystem system;
    {
        TMidiOutput output(portWindows, system, prompts);
        output.setProductName((name + QStringLiteral(":input")).toStdString());
        QVERIFY(output.OpenPort());
        QString error;
        QVERIFY2(sendAndWait(output, QByteArray::fromHex("F07D01F7"), error), qPrintable(error));

        JackRig::stop(receiver);
        // JACK applies a change of connections at the next period, so a send
        // right after may still be taken (and come back done); one soon after
        // must be refused.
        bool refused = false;
        for (int attempt = 0; attempt < 5 && !refused; ++attempt) {
            refused = !sendAndWait(output, QByteArray::fromHex("F07D02F7"), error);
            QVERIFY2(error != QStringLiteral("no completion"), "a taken send never came back");
        }
        QVERIFY(refused);
        QCOMPARE(output.LastResult(), MidiError::NoDevice);
        QCOMPARE(error.toStdString(), output.ErrorTextOf(MidiError::NoDevice));
        output.ClosePort();
        QVERIFY(output.PortClosed());
    }
    QCOMPARE(liveSharedBlocks(), blocks);
    QVERIFY(prompts.texts(RecordingPrompts::Box::Warning).isEmpty());
}

void TestE2eJack::serverKilledGivesErrorOnNextSend()
{
    const std::size_t blocks = liveSharedBlocks();
    RecordingPrompts prompts;
    HostMidiSystem system;
    {
        TMidiOutput output(portWindows, system, prompts);
        output.setProductName(m_rig->receiverPort().toStdString());
        QVERIFY(output.OpenPort());
        QString error;
        QVERIFY2(sendAndWait(output, QByteArray::fromHex("F07D03F7"), error), qPrintable(error));

        // SIGTERM: a server killed with SIGKILL leaves its slot in JACK's
        // shared registry behind, and after a few runs no server would start.
        m_rig->jackd.terminate();
        QVERIFY(m_rig->jackd.waitForFinished(Timeout));

        QVERIFY(!sendAndWait(output, QByteArray::fromHex("F07D04F7"), error));
        QCOMPARE(output.LastResult(), MidiError::NoDevice);
        QCOMPARE(error.toStdString(), output.ErrorTextOf(MidiError::NoDevice));

        QElapsedTimer timer;
        timer.start();
        output.ClosePort();
        QVERIFY(timer.elapsed() < Timeout);
    }
    QCOMPARE(liveSharedBlocks(), blocks);
}

// A hundred korvan-tool sends back to back at a short period, each to a
// fresh connection, counted by a receiver that prints and flushes every
// event: each run's message arrives exactly once, or the run exits non-zero
// and says why. A sender that writes before the server applies its new
// connection, or reports success before the period that carried its bytes
// has passed with the connection standing, loses messages while exiting 0.
//
// jackd2 runs synchronously (-S): in its default asynchronous mode a
// receiver that is late for a period misses it, and what was written in
// that period is lost inside the server, unseen by any sender. PipeWire
// runs at 1024 frames: at a shorter forced quantum on a loaded machine it
// drops events between the clients in the same unseen way.
void TestE2eJack::hundredSendsArriveOrFail()
{
    const auto back = qScopeGuard([&] { m_rig->useServer(); });
    JackRig rig;
    rig.period = onPipeWire() ? 1024 : 64;
    rig.synchronous = true;
    rig.quietServer = true;
    QVERIFY2(rig.start(false), "the server did not start");
    CountingReceiver counter(uniqueName("count"));
    QVERIFY2(counter.start(), "e2e-receiver did not start");

    constexpr int Runs = 100;
    int arrived = 0;
    QStringList failures;
    QStringList lost;
    QStringList doubled;
    for (int run = 1; run <= Runs; ++run) {
        const QByteArray event = QByteArray::fromHex("F07D") + char(run / 128) + char(run % 128) +
                                 QByteArray::fromHex("F7");
        const QString path =
            writeFile(QStringLiteral("hundred-%1.txt").arg(run), hexLines({event.toHex(' ')}));
        const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                      QStringLiteral("--port"), counter.port()});
        auto copies = [&] { return counter.received().count(event); };
        if (send.exitCode != 0) {
            // A failure must say so; its message may still have arrived.
            QVERIFY2(send.exitCode == 4 && !send.err.isEmpty(), send.err.constData());
            failures << QStringLiteral("%1: %2").arg(run).arg(
                QString::fromUtf8(send.err.trimmed()));
            continue;
        }
        // A success means the bytes went out; the receiver prints them
        // soon after.
        if (!QTest::qWaitFor([&] { return copies() >= 1; }, 2000)) {
            lost << QString::number(run);
            continue;
        }
        ++arrived;
        if (copies() > 1)
            doubled << QString::number(run);
    }
    qInfo("%s, period %d: %d of %d arrived, %lld reported as failures, %lld lost while "
          "reporting success",
          onPipeWire() ? "PipeWire" : "jackd2", rig.period, arrived, Runs,
          qlonglong(failures.size()), qlonglong(lost.size()));
    for (const QString& f : failures)
        qInfo("failed: %s", qPrintable(f));
    QVERIFY2(doubled.isEmpty(), qPrintable(QStringLiteral("twice: ") + doubled.join(u' ')));
    if (onPipeWire() && !lost.isEmpty()) {
        // PipeWire drops an event between two clients now and then, under
        // load, inside the server and without a sign to the sender (no
        // xrun is reported either): shown here, counted strictly on jackd2.
        qWarning("PipeWire lost %lld of %d sends that had exited 0: %s", qlonglong(lost.size()),
                 Runs, qPrintable(lost.join(u' ')));
        QCOMPARE(arrived + failures.size() + lost.size(), Runs);
        return;
    }
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("lost: ") + lost.join(u' ')));
    QCOMPARE(arrived + failures.size(), Runs);
}

void TestE2eJack::noServerListsNothingQuietly()
{
    pointAtNoServer(uniqueName("absent"));
    const ToolRun ports = runTool({QStringLiteral("ports")});
    QCOMPARE(ports.exitCode, 0);
    QCOMPARE(ports.out, QByteArray());
    // Not a word of the absent server: only that there is no port.
    QCOMPARE(ports.err, QByteArray("korvan-tool: no MIDI output ports\n"));

    const QString path = m_dir.filePath(QStringLiteral("noserver.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(record("x", false));
    f.close();
    const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1")});
    QCOMPARE(send.exitCode, 4);
    QVERIFY2(send.err.contains("no MIDI output port"), send.err.constData());
}

// A server stopped by SIGSTOP answers nothing. An open that does not wait
// keeps the event loop running and fails with the time-out after at most
// five seconds; dropping everything while an open is still under way takes
// no time; korvan-tool gives up in bounded time too.
void TestE2eJack::stoppedServerNeverHoldsTheCaller()
{
    JackRig rig;
    QVERIFY2(rig.start(), "the JACK server with the dummy driver or jack_midi_dump did not start");
    const QString path = writeFile(QStringLiteral("stopped.txt"), record("x", false));
    RecordingPrompts prompts;
    auto system = std::make_unique<HostMidiSystem>();
    auto output = std::make_unique<TMidiOutput>(portWindows, *system, prompts);
    output->setProductName(rig.receiverPort().toStdString());
    rig.pause(true);
    const auto resume = qScopeGuard([&] { rig.pause(false); });

    QElapsedTimer timer;
    timer.start();
    EventLoopWatch loop;
    QList<bool> answers;
    output->openPortLater([&](bool ok) { answers << ok; });
    QVERIFY(timer.elapsed() < 500);
    QVERIFY(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 10000));
    const qint64 answered = timer.elapsed();
    QCOMPARE(answers, QList<bool>{false});
    QVERIFY2(answered >= 4000 && answered <= 7000, qPrintable(QString::number(answered)));
    QVERIFY2(loop.longestGap() < 1000, qPrintable(QString::number(loop.longestGap())));
    QCOMPARE(output->LastResult(), MidiError::ServerTimeout);
    QCOMPARE(prompts.texts(RecordingPrompts::Box::Warning),
             QStringList{"Could not access MIDI output device\n" +
                         QString::fromUtf8(midiErrorText(MidiError::ServerTimeout))});

    output->openPortLater({});
    timer.restart();
    output.reset();
    system.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

    timer.restart();
    const ToolRun send = runTool({QStringLiteral("send"), path, QStringLiteral("1"),
                                  QStringLiteral("--port"), rig.receiverPort()});
    QCOMPARE(send.exitCode, 4);
    QVERIFY2(timer.elapsed() < 12000, qPrintable(QString::number(timer.elapsed())));
}

// A server that exists but does not answer the first contact is named as
// the reason for having no ports; one that answers needs no reason.
void TestE2eJack::unansweredServerIsTheReason_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("reason");
    QTest::addRow("answering") << false << QString();
    QTest::addRow("paused") << true << QStringLiteral("The JACK server did not answer.");
}

void TestE2eJack::unansweredServerIsTheReason()
{
    QFETCH(bool, paused);
    QFETCH(QString, reason);
    const auto back = qScopeGuard([&] { m_rig->useServer(); });
    JackRig rig;
    QVERIFY2(rig.start(), "the server or jack_midi_dump did not start");
    rig.pause(paused);
    const auto resume = qScopeGuard([&] { rig.pause(false); });
    JackBackend backend;
    const std::vector<PortInfo> listed = backend.ports();
    QCOMPARE(listed.empty(), paused);
    QCOMPARE(QString::fromStdString(backend.unavailableReason()), reason);
}

QTEST_GUILESS_MAIN(TestE2eJack)
#include "tst_e2e_jack.moc"
