// korvan-tool against a JACK server of our own that stops answering
// (SIGSTOP, as a debugger or a frozen machine stops it): ports and send say
// that the server did not answer, in bounded time, and never that the port
// is missing.

#include "JackRig.h"
#include "ToolRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvan::test;

// Runs korvan-tool against a JACK server that is paused first, and checks how the tool gives up.
// The rows carry the placeholders FILE and RECEIVER, which the test fills in once the line file is
// written and the rig has started. Each row must end with status 4, an empty standard output and
// nothing at the receiver.
class TestToolJack : public QObject {
    Q_OBJECT

private slots:
    void stoppedServer_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("failure");
        QTest::addRow("ports") << QStringList{"ports"} << "";
        QTest::addRow("send to the receiver")
            << QStringList{"send", "FILE", "1", "--port", "RECEIVER"}
            << "is not among the ports that could be listed";
        QTest::addRow("send to port 0")
            << QStringList{"send", "FILE", "1"} << "is not among the ports that could be listed";
    }
    void stoppedServer()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        const QString file = dir.filePath("lines.txt");
        QFile lines(file);
        QVERIFY(lines.open(QIODevice::WriteOnly));
        // Padding to 71 columns puts the `$` in column 72; with CR and LF the line is 74 bytes
        // long.
        lines.write(QByteArray("F0 7E 01 F7").leftJustified(71, ' ') + "$\r\n");
        lines.close();

        JackRig rig;
        QVERIFY2(rig.start(),
                 "the JACK server with the dummy driver or jack_midi_dump did not start");
        args.replaceInStrings("FILE", file).replaceInStrings("RECEIVER", rig.receiverPort());
        rig.pause(true);
        // Declared after the rig, so it resumes the server before the rig is destroyed, also when
        // a failed check returns early.
        const auto resume = qScopeGuard([&] { rig.pause(false); });

        QElapsedTimer timer;
        timer.start();
        const ToolRun r = runTool(args);
        QVERIFY2(timer.elapsed() < 12000, qPrintable(QString::number(timer.elapsed())));
        const QString err = QString::fromUtf8(r.err);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(err.contains("JACK") && err.contains("did not answer"), qPrintable(err));
        // The `ports` row passes an empty text, which any string contains, so this check bears on
        // the `send` rows only.
        QVERIFY2(err.contains(failure), qPrintable(err));
        QVERIFY2(!err.contains("no MIDI output port"), qPrintable(err));
        QVERIFY2(!err.contains("not installed"), qPrintable(err));
        QCOMPARE(rig.received(), QList<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestToolJack)
#include "tst_tool_jack.moc"
