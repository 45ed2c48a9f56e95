// korvan-tool ports and send: what they say and how they end when a MIDI
// system cannot be asked, when the port is missing, and when a signal ends a
// send. Run over scripted back ends (scripted-tool), and over the real
// sequencer path as an ordinary user.

#include "ToolRun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using korvan::test::runProgram;
using korvan::test::ToolRun;

namespace {

const QString AlsaRefused =
    "The ALSA sequencer (/dev/snd/seq) cannot be opened: Permission denied. Add your user to "
    "the group that owns it (usually \"audio\") and log in again.";
const QString JackSilent = "The JACK server did not answer.";

QString fixture(const char* name)
{
    return QString(FIXTURES) + '/' + name;
}

// scripted-tool's arguments for the given back ends, then the tool's.
QStringList scripted(const QStringList& backends, const QStringList& args)
{
    QStringList all;
    for (const QString& backend : backends)
        all << "--backend" << backend;
    return all << "--" << args;
}

ToolRun runScripted(const QStringList& backends, const QStringList& args)
{
    return runProgram(SCRIPTED_TOOL, scripted(backends, args));
}

} // namespace

class TestToolPorts : public QObject {
    Q_OBJECT

private slots:
    // A list is complete only when every system of the machine could be
    // asked; what there is is listed either way.
    void ports_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Nothing on standard output and success, as for any whole list;
        // the person at the terminal is told why nothing came.
        QTest::addRow("no MIDI system")
            << QStringList{} << QByteArray() << 0 << "korvan-tool: no MIDI output ports\n";
        QTest::addRow("systems without ports") << QStringList{"ports=", "ports="} << QByteArray()
                                               << 0 << "korvan-tool: no MIDI output ports\n";
        QTest::addRow("ports of two systems")
            << QStringList{"ports=Midi Through:0", "ports=synth:in,rx:input"}
            << QByteArray("0\tMidi Through:0\n1\tsynth:in\n2\trx:input\n") << 0 << "";
        QTest::addRow("sequencer refused") << QStringList{"reason=" + AlsaRefused} << QByteArray()
                                           << 4 << "korvan-tool: " + AlsaRefused + "\n";
        QTest::addRow("sequencer refused, JACK lists")
            << QStringList{"reason=" + AlsaRefused, "ports=synth:in"} << QByteArray("0\tsynth:in\n")
            << 4 << "korvan-tool: " + AlsaRefused + "\n";
        QTest::addRow("JACK server silent, sequencer lists")
            << QStringList{"ports=Midi Through:0", "reason=" + JackSilent}
            << QByteArray("0\tMidi Through:0\n") << 4 << "korvan-tool: " + JackSilent + "\n";
        QTest::addRow("both refused")
            << QStringList{"reason=" + AlsaRefused, "reason=" + JackSilent} << QByteArray() << 4
            << "korvan-tool: " + AlsaRefused + "\nkorvan-tool: " + JackSilent + "\n";
    }
    void ports()
    {
        QFETCH(QStringList, backends);
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        const ToolRun r = runScripted(backends, {"ports"});
        QCOMPARE(r.out, out);
        QCOMPARE(QString::fromUtf8(r.err), err);
        QCOMPARE(r.exitCode, exitCode);
    }

    // A port that is not listed while a system could not be asked is not
    // called missing: the system's reason is what the user needs.
    void sendWithoutThePort_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QStringList>("port");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("notSaid");
        const QStringList missing{"no MIDI output port", "not installed", "scripted: sent"};
        QTest::addRow("named, server silent")
            << QStringList{"reason=" + JackSilent} << QStringList{"--port", "synth:in"}
            << QStringList{JackSilent,
                           "MIDI output port 'synth:in' is not among the ports that could be "
                           "listed"}
            << missing;
        QTest::addRow("named, sequencer refused, JACK lists others")
            << QStringList{"reason=" + AlsaRefused, "ports=rx:input"}
            << QStringList{"--port", "synth:in"}
            << QStringList{AlsaRefused, "MIDI output port 'synth:in' is not among the ports"}
            << missing;
        QTest::addRow("port 0, server silent")
            << QStringList{"reason=" + JackSilent} << QStringList{}
            << QStringList{JackSilent, "MIDI output port 0 is not among the ports"} << missing;
        QTest::addRow("number past the list, sequencer refused")
            << QStringList{"reason=" + AlsaRefused, "ports=rx:input"}
            << QStringList{"--port-index", "1"}
            << QStringList{AlsaRefused, "MIDI output port 1 is not among the ports"} << missing;
        // Every system could be asked: the port is missing, and that is said.
        QTest::addRow("no system at all")
            << QStringList{} << QStringList{} << QStringList{"korvan-tool: no MIDI output port\n"}
            << QStringList{"scripted: sent"};
        QTest::addRow("every system asked, name missing")
            << QStringList{"ports=rx:input"} << QStringList{"--port", "synth:in"}
            << QStringList{"MIDI output Device synth:in not installed"}
            << QStringList{"scripted: sent"};
    }
    void sendWithoutThePort()
    {
        QFETCH(QStringList, backends);
        QFETCH(QStringList, port);
        QFETCH(QStringList, said);
        QFETCH(QStringList, notSaid);
        const ToolRun r =
            runScripted(backends, QStringList{"send", fixture("mixed.txt"), "1"} + port);
        QCOMPARE(r.exitCode, 4);
        const QString err = QString::fromUtf8(r.err);
        for (const QString& text : said)
            QVERIFY2(err.contains(text), qPrintable(err));
        for (const QString& text : notSaid)
            QVERIFY2(!err.contains(text), qPrintable(err));
    }

    // A system that cannot be asked does not stop a send to a port that
    // another lists; its reason is still said, since port numbers depend on it.
    void sendPastARefusedSystem()
    {
        const ToolRun r =
            runScripted({"reason=" + AlsaRefused, "ports=rx:input,synth:in"},
                        {"send", fixture("three-notes.txt"), "1", "--port-index", "1"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.err), "korvan-tool: " + AlsaRefused +
                                               "\nscripted: sent 90 3C 40\n"
                                               "scripted: sent 80 3C 40\n"
                                               "scripted: sent 90 3E 40\n");
    }

    // A destination that goes while the telegram is on its way may or may
    // not have got it: never a success. It shows for a moment after it has
    // gone (its server takes it away once it has noticed), so the port's
    // first drain can still pass: what is looked at afterwards decides.
    void destinationGoneDuringTheSend_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QString wentAway = "korvan-tool: sending to 'synth:in' failed: the destination "
                                 "went away while the telegram was on its way and may not have "
                                 "arrived (";
        for (const QString settle : {"settle=0", "settle=20"}) {
            QTest::addRow("still there, %s", qPrintable(settle))
                << "ports=synth:in;" + settle << 0 << "scripted: sent 90 3E 40\n";
            QTest::addRow("gone while draining, %s", qPrintable(settle))
                << "ports=synth:in;drain=gone;" + settle << 4 << wentAway;
            QTest::addRow("gone once drained, %s", qPrintable(settle))
                << "ports=synth:in;gone=68;" + settle << 4 << wentAway;
            QTest::addRow("connection removed once drained, %s", qPrintable(settle))
                << "ports=synth:in;gone=77;" + settle << 4 << wentAway;
        }
    }
    void destinationGoneDuringTheSend()
    {
        QFETCH(QString, backend);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const ToolRun r = runScripted({backend}, {"send", fixture("three-notes.txt"), "1"});
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains("scripted: sent 90 3C 40\nscripted: sent 80 3C 40\n"
                              "scripted: sent 90 3E 40\n"),
                 qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, QByteArray());
    }

    // A send cut off by the destination's going says, after why, how much of
    // the telegram had gone out: whole messages, and the bytes of the run.
    void destinationGoneMidRunSaysHowMuchWentOut_data()
    {
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("line");
        const QString failed = "korvan-tool: sending to 'synth:in' failed: ";
        const QString why = "The MIDI port is no longer available: it or its server has gone away.";
        QTest::addRow("none taken")
            << 0
            << failed + why +
                   "; 0 of 3 messages (0 of 9 bytes) were sent before the port went away\n";
        QTest::addRow("two taken")
            << 2
            << failed +
                   "the destination went away while the telegram was on its way and may not "
                   "have arrived (" +
                   why + "); 2 of 3 messages (6 of 9 bytes) were sent before the port went away\n";
    }
    void destinationGoneMidRunSaysHowMuchWentOut()
    {
        QFETCH(int, taken);
        QFETCH(QString, line);
        const ToolRun r = runScripted({"ports=synth:in;lose=" + QString::number(taken)},
                                      {"send", fixture("three-notes.txt"), "1"});
        QCOMPARE(r.exitCode, 4);
        const QString err = QString::fromUtf8(r.err);
        QCOMPARE(err.count("scripted: sent"), taken);
        QVERIFY2(err.endsWith(line), qPrintable(err));
        QCOMPARE(r.out, QByteArray());
    }

    // What is asked of the port once the telegram has drained depends on its
    // back end: where the server lists a dead receiver for a while (a
    // settle time), the connection is drained again after that time and only
    // then is the port looked at; where it takes the ports away at once
    // (none), the port is looked at straight after the drain. A second drain
    // that finds the destination gone ends it there.
    void destinationLookedAtAsItsBackEndSays_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("calls");
        const QString drain = "scripted: drain\n";
        const QString status = "scripted: status\n";
        QTest::addRow("no settle time") << "settle=0" << 0 << drain + status;
        QTest::addRow("no settle time, gone") << "settle=0;gone=68" << 4 << drain + status;
        QTest::addRow("settle time") << "settle=20" << 0 << drain + drain + status;
        QTest::addRow("settle time, gone") << "settle=20;gone=68" << 4 << drain + drain;
    }
    void destinationLookedAtAsItsBackEndSays()
    {
        QFETCH(QString, backend);
        QFETCH(int, exitCode);
        QFETCH(QString, calls);
        const ToolRun r = runScripted({"ports=synth:in;trace=calls;" + backend},
                                      {"send", fixture("three-notes.txt"), "1"});
        QCOMPARE(r.exitCode, exitCode);
        QString err = QString::fromUtf8(r.err);
        const QString lastSent = "scripted: sent 90 3E 40\n";
        QVERIFY2(err.contains(lastSent), qPrintable(err));
        err = err.mid(err.indexOf(lastSent) + lastSent.size());
        err.remove(QRegularExpression("^korvan-tool: .*\n", QRegularExpression::MultilineOption));
        QCOMPARE(err, calls);
    }

    // A signal during a send leaves one line that says how far the bytes
    // had gone, and ends the tool by that signal, as it would without us.
    void interruptedSend_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("waitingIn");
        QTest::addColumn<QString>("line");
        QTest::addRow("while listing") << "ports=synth:in;list=hang" << SIGINT << "list"
                                       << "nothing had been handed to a MIDI port";
        QTest::addRow("while opening") << "ports=synth:in;open=hang" << SIGTERM << "open"
                                       << "nothing had been handed to port 'synth:in'";
        QTest::addRow("port took nothing") << "ports=synth:in;take=0" << SIGINT << "send"
                                           << "nothing had been handed to port 'synth:in'";
        QTest::addRow("port took one of three")
            << "ports=synth:in;take=1" << SIGTERM << "send"
            << "1 of the 3 MIDI messages had been handed to port 'synth:in'";
        QTest::addRow("port took all, not yet sent")
            << "ports=synth:in;drain=hang" << SIGINT << "drain"
            << "the whole telegram had been handed to port 'synth:in', which had not yet "
               "reported it sent";
    }
    void interruptedSend()
    {
        QFETCH(QString, backend);
        QFETCH(int, signal);
        QFETCH(QString, waitingIn);
        QFETCH(QString, line);
        QProcess tool;
        tool.start(SCRIPTED_TOOL, scripted({backend}, {"send", fixture("three-notes.txt"), "1"}));
        QVERIFY(tool.waitForStarted());
        const QByteArray waiting = "scripted: waiting in " + waitingIn.toUtf8() + "\n";
        QByteArray err;
        QElapsedTimer timer;
        timer.start();
        while (!err.contains(waiting) && timer.elapsed() < 10000) {
            tool.waitForReadyRead(100);
            err += tool.readAllStandardError();
        }
        QVERIFY2(err.contains(waiting), err.constData());
        QVERIFY(::kill(pid_t(tool.processId()), signal) == 0);
        QVERIFY(tool.waitForFinished(10000));
        err += tool.readAllStandardError();
        QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
        QCOMPARE(tool.exitCode(), signal); // Qt's exit code of a signalled program
        const QList<QByteArray> lines = err.trimmed().split('\n');
        QCOMPARE(QString::fromUtf8(lines.last()), "korvan-tool: interrupted: " + line);
        QCOMPARE(err.count("korvan-tool: interrupted"), 1);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    }

    // The real path, as an ordinary user on a machine whose sequencer
    // device this user may not open: in a mount namespace of its own, a /dev
    // with the sequencer's device node (owned by root, mode 0660) and no
    // JACK server. The tool needs no seam: the kernel refuses the open.
    void sequencerRefusedForAnOrdinaryUser_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("lastLine");
        QTest::addRow("ports") << QStringList{"ports"} << "";
        QTest::addRow("send") << QStringList{"send", fixture("mixed.txt"), "1"}
                              << "korvan-tool: MIDI output port 0 is not among the ports that "
                                 "could be listed\n";
    }
    void sequencerRefusedForAnOrdinaryUser()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, lastLine);
        const QString machine = "set -e\n"
                                "mount -t tmpfs -o mode=755 tmpfs /dev\n"
                                "mknod -m 666 /dev/null c 1 3\n"
                                "mkdir -m 1777 /dev/shm\n"
                                "mkdir /dev/snd\n"
                                "mknod -m 660 /dev/snd/seq c 116 1\n"
                                "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"\n";
        const QString server = QString("korvan-absent-%1").arg(QCoreApplication::applicationPid());
        // The machine itself, with `true` in place of the tool: it needs root
        // and a system that lets root make mount namespaces and device nodes.
        const ToolRun rig = runProgram("unshare", {"-m", "sh", "-c", machine, "sh", "true"});
        if (rig.exitCode != 0)
            QSKIP(qPrintable("no machine of our own here: " + QString::fromUtf8(rig.err)));
        const ToolRun r = runProgram(
            "unshare", QStringList{"-m", "sh", "-c", machine, "sh", KORVAN_TOOL} + args,
            {.environment = {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"}});
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err), "korvan-tool: " + AlsaRefused + "\n" + lastLine);
        QCOMPARE(r.exitCode, 4);
    }
};

QTEST_GUILESS_MAIN(TestToolPorts)
#include "tst_tool_ports.moc"
