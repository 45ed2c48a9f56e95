// korvan-tool import-syx and the every-line forms of telegram, run as a
// user runs them, on .syx files made here.

#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using korvan::test::runTool;
using korvan::test::ToolRun;

namespace {

// Builds a SysEx of `size` bytes in all, F0 and F7 included: sysEx(5) is F0 00 01 02 F7. A size
// below 2 still gives the two framing bytes. Different seeds give different contents, so messages
// that were swapped or repeated would show in a comparison.
QByteArray sysEx(int size, int seed = 0)
{
    QByteArray m(1, char(0xF0));
    // The mask keeps each data byte below 80; a higher one would be a status byte and break the
    // SysEx. After 7F the values start again at 00.
    for (int i = 0; i + 2 < size; ++i)
        m += char((seed + i) & 0x7F);
    return m + char(0xF7);
}

// 30 SysEx of 100 bytes, notes under running status, a clock.
QByteArray librarianDump()
{
    QByteArray dump;
    for (int i = 0; i < 30; ++i)
        dump += sysEx(100, i);
    // 90 3C 40, then 3E 40 without a status byte of its own, F8, and 80 3C 00: 9 bytes and 4
    // messages, which make the dump 3009 bytes and 34 messages.
    return dump + QByteArray::fromHex("903C403E40F8803C00");
}

// A file that cannot be opened yields a marker text instead of an empty array, so it cannot pass
// for an empty file in a comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The checks here return from this helper only: the test is marked as failed, but its caller runs
// on. The file is closed, and so flushed, on return, before the tool is started on it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A line file line: 72 columns and CR LF.
QByteArray lineOf(const QByteArray& text, bool hex = false)
{
    // Text is padded or cut to 71 columns, so the mark always stands in column 72: '$' for a hex
    // line, a blank for any other.
    QByteArray line = text.leftJustified(71, ' ', true) + (hex ? '$' : ' ');
    return line + "\r\n";
}

} // namespace

class TestToolSyx : public QObject {
    Q_OBJECT

private slots:
    // Import into a new line file, export every line as one file: the
    // dump's bytes; one file per line, each imported back where its line
    // was: the same line file.
    void roundTrips()
    {
        QTemporaryDir dir;
        const QString dump = dir.filePath("dump.syx");
        const QString lines = dir.filePath("lines.txt");
        writeFile(dump, librarianDump());

        ToolRun run = runTool({"import-syx", dump, "-o", lines, "--at", "2"});
        QCOMPARE(run.exitCode, 0);
        // Ten SysEx make 1000 bytes, and an eleventh would pass the 1024 that a run may hold. At
        // 34 bytes a line each of the three runs takes 30 lines, with a blank line between runs: 2
        // to 31, 33 to 62, 64 to 93.
        QCOMPARE(run.out,
                 lines.toUtf8() +
                     ": lines 2 to 93 replaced: 3009 bytes, 34 message(s) in 3 hex run(s)\n");
        QCOMPARE(runTool({"check", lines}).exitCode, 0);

        const QString back = dir.filePath("back.syx");
        run = runTool({"telegram", lines, "all", "-o", back});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(back).toHex(' '), librarianDump().toHex(' '));
        // Without -o the telegram itself is standard output, so it must hold the dump's bytes and
        // no report text.
        run = runTool({"telegram", lines, "all"});
        QCOMPARE(run.out.toHex(' '), librarianDump().toHex(' '));

        run = runTool({"telegram", lines, "all", "--each", "-o", dir.filePath("song.SYX")});
        QCOMPARE(run.exitCode, 0);
        // Three report lines and the empty piece after the last line feed. The size is checked
        // before the entries are used, since an index past the end is not allowed.
        const QList<QByteArray> written = run.out.split('\n');
        // The notes and the clock join the third run: 1009 bytes.
        QCOMPARE(written.size(), 4);
        QCOMPARE(written[0], dir.filePath("song-01.SYX").toUtf8() + ": lines 2 to 31, 1000 bytes");
        QCOMPARE(written[2], dir.filePath("song-03.SYX").toUtf8() + ": lines 64 to 93, 1009 bytes");

        const QString again = dir.filePath("again.txt");
        const char* at[] = {"2", "33", "64"};
        for (int k = 0; k < 3; ++k) {
            const QString part = dir.filePath(QString("song-0%1.SYX").arg(k + 1));
            QCOMPARE(runTool({"import-syx", part, "-o", again, "--at", at[k]}).exitCode, 0);
        }
        QCOMPARE(readAll(again), readAll(lines));
    }

    // The other lines of an existing file stay; a hex line right behind
    // the import is kept out of its run by a blank line.
    void intoAnExistingFile()
    {
        QTemporaryDir dir;
        const QString dump = dir.filePath("d.syx");
        const QString lines = dir.filePath("l.txt");
        writeFile(dump, sysEx(40));
        writeFile(lines, lineOf("first") + lineOf("second") + lineOf("old", true) +
                             lineOf("old", true) + lineOf("kept", true) + lineOf("last"));
        const ToolRun run = runTool({"import-syx", dump, "-o", lines, "--at", "2"});
        QCOMPARE(run.exitCode, 0);
        // The file's lines, without what a save adds past column 72.
        QList<QByteArray> saved;
        // Only the piece after the last line feed is empty. A blank line of the file still holds
        // its padding, so it is kept and counted.
        for (const QByteArray& line : readAll(lines).split('\n'))
            if (!line.isEmpty())
                saved.append(line.left(72));
        const QList<QByteArray> expected{
            lineOf("first").left(72),
            lineOf(sysEx(40).left(34).toHex().toUpper(), true).left(72),
            lineOf(sysEx(40).mid(34).toHex().toUpper(), true).left(72),
            lineOf("").left(72),
            lineOf("kept", true).left(72),
            lineOf("last").left(72)};
        QCOMPARE(saved, expected);
    }

    // Refused imports say why, exit 3 and leave the line file as it was
    // (or make none).
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("stray F7") << (sysEx(5) + char(0xF7)) << "1"
                                  << QByteArray("Byte 6 of the file: F7 ends a SysEx that no F0 "
                                                "began. A hex run must form complete MIDI "
                                                "messages; nothing was imported.");
        // One byte over the limit, in a single message, so no split between messages could make it
        // fit.
        QTest::newRow("1025 bytes") << sysEx(1025) << "1"
                                    << QByteArray("Bytes 1 to 1025 of the file (one message) hold "
                                                  "1025 bytes, but a hex run sends at most 1024. "
                                                  "Nothing was imported.");
        QTest::newRow("too few lines")
            << (sysEx(1000) + sysEx(100)) << "70"
            << QByteArray("The file needs 34 lines from line 70 on, but 31 are left (to line 100), "
                          "which would hold its first 1 of 2 messages (1000 of 1100 bytes). "
                          "Nothing was imported.");
    }
    void refusals()
    {
        QFETCH(QByteArray, dump);
        QFETCH(QString, at);
        QFETCH(QByteArray, error);
        QTemporaryDir dir;
        const QString dumpFile = dir.filePath("d.syx");
        writeFile(dumpFile, dump);
        const QString fresh = dir.filePath("new.txt");
        ToolRun run = runTool({"import-syx", dumpFile, "-o", fresh, "--at", at});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, "korvan-tool: " + dumpFile.toUtf8() + ": " + error + "\n");
        QVERIFY(!QFile::exists(fresh));

        const QString existing = dir.filePath("old.txt");
        writeFile(existing, lineOf("keep me"));
        run = runTool({"import-syx", dumpFile, "-o", existing, "--at", at});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(readAll(existing), lineOf("keep me"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("each for one line") << QStringList{"telegram", "L", "3", "--each", "-o", "x"}
                                           << QByteArray("--each needs LINE all");
        QTest::newRow("each to standard output") << QStringList{"telegram", "L", "all", "--each"}
                                                 << QByteArray("--each needs -o OUT, a file name");
        QTest::newRow("neither a line nor all")
            << QStringList{"telegram", "L", "every"}
            << QByteArray("LINE must be a number from 1 to 100 or all, not 'every'");
        QTest::newRow("import without -o") << QStringList{"import-syx", "d.syx"}
                                           << QByteArray("-o LINES, the line file to write, is "
                                                         "needed");
        QTest::newRow("import at line 0")
            << QStringList{"import-syx", "d.syx", "-o", "l.txt", "--at", "0"}
            << QByteArray("LINE must be a number from 1 to 100, not '0'");
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, error);
        QTemporaryDir dir;
        // The relative names in the arguments then fall into the empty folder, and whatever the
        // tool wrote by mistake would be found there. None of the named input files exists, so the
        // usage error has to come before any complaint about them.
        QDir::setCurrent(dir.path());
        const ToolRun run = runTool(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(": " + error + "\n"), run.err.constData());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Neither command writes over the file that it reads.
    void outputIsTheInput()
    {
        QTemporaryDir dir;
        const QString lines = dir.filePath("l.txt");
        writeFile(lines, lineOf("F0 F7", true));
        ToolRun run = runTool({"import-syx", lines, "-o", lines});
        // Exit 1, as for a usage error, and not the 3 of a refused dump: the command is turned
        // down for its file names, not for what the file holds.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readAll(lines), lineOf("F0 F7", true));
        // l-01.txt is no .syx name: the numbered name is l.txt-01.syx.
        run = runTool({"telegram", lines, "all", "--each", "-o", dir.filePath("l.txt")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(dir.filePath("l.txt-01.syx")), QByteArray::fromHex("F0F7"));
        QCOMPARE(readAll(lines), lineOf("F0 F7", true));
    }
};

QTEST_GUILESS_MAIN(TestToolSyx)
#include "tst_tool_syx.moc"
