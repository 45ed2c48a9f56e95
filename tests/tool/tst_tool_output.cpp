// korvan-tool where its standard streams fail: standard output on a full
// device or closed, standard input closed. Every command says that it could
// not write, with the reason, and exits 2; nothing goes anywhere else.

#include "ToolRun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using korvan::test::runProgram;
using korvan::test::runTool;
using korvan::test::ToolRun;
using korvan::test::ToolRunSetup;

namespace {

QString fixture(const char* name)
{
    return QString(FIXTURES) + '/' + name;
}

const ToolRunSetup ClosedOutput{.inChild = [] { ::close(STDOUT_FILENO); }};

} // namespace

class TestToolOutput : public QObject {
    Q_OBJECT

    // A full device of the test's own (the kernel's "full" device, major 1,
    // minor 7, made in a temporary folder), so no writer here is pointed at
    // a device of the machine's.
    QTemporaryDir m_devices;
    ToolRunSetup m_fullDevice;

private slots:
    void initTestCase()
    {
        QVERIFY(m_devices.isValid());
        const QString full = m_devices.filePath("full");
        if (::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
            m_fullDevice.outputFile = full;
    }

    void failingStandardOutput_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("closed");
        const struct {
            const char* name;
            QString program;
            QStringList args;
        } commands[] = {
            {"--help", KORVAN_TOOL, {"--help"}},
            {"--version", KORVAN_TOOL, {"--version"}},
            {"check --help", KORVAN_TOOL, {"check", "--help"}},
            {"telegram --help", KORVAN_TOOL, {"telegram", "--help"}},
            {"check, clean file", KORVAN_TOOL, {"check", fixture("check/clean.txt")}},
            {"check, findings", KORVAN_TOOL, {"check", fixture("mixed.txt")}},
            {"telegram", KORVAN_TOOL, {"telegram", fixture("mixed.txt"), "1"}},
            {"ports", SCRIPTED_TOOL, {"--backend", "ports=synth:in", "--", "ports"}},
        };
        for (const auto& c : commands) {
            QTest::addRow("%s, full device", c.name) << c.program << c.args << false;
            QTest::addRow("%s, closed", c.name) << c.program << c.args << true;
        }
    }
    void failingStandardOutput()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(bool, closed);
        if (!closed && m_fullDevice.outputFile.isEmpty())
            QSKIP("no full device could be made here (mknod needs CAP_MKNOD)");
        const ToolRun r = runProgram(program, args, closed ? ClosedOutput : m_fullDevice);
        QCOMPARE(QString::fromUtf8(r.err),
                 QString("korvan-tool: cannot write standard output: %1\n")
                     .arg(closed ? "Bad file descriptor" : "No space left on device"));
        QCOMPARE(r.exitCode, 2);
    }

    // The same commands with somewhere to write succeed: the failure above
    // is the output's, not the command's.
    void workingStandardOutput()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const ToolRun r = runTool({"telegram", fixture("mixed.txt"), "1"}, {.outputFile = out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(QFileInfo(out).size(), 96);
    }

    // A closed standard output does not make the telegram's own output file
    // descriptor 1: the file gets the telegram and nothing else.
    void closedOutputWithOutFile()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.syx");
        const ToolRun r = runTool({"telegram", fixture("mixed.txt"), "2", "-o", out}, ClosedOutput);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toHex(' '), QByteArray::fromHex("F07E010203F7").toHex(' '));
    }

    // Standard input closed is an input that cannot be read, not an empty one.
    void closedStandardInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("check") << QStringList{"check", "-"};
        QTest::addRow("telegram") << QStringList{"telegram", "-", "1"};
    }
    void closedStandardInput()
    {
        QFETCH(QStringList, args);
        const ToolRun r = runTool(args, {.inChild = [] { ::close(STDIN_FILENO); }});
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.err, QByteArray("korvan-tool: standard input: Bad file descriptor\n"));
        QCOMPARE(r.exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestToolOutput)
#include "tst_tool_output.moc"
