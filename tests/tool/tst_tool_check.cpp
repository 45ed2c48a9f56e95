// korvan-tool check, run as a user runs it: one small line file per kind of
// finding, compared line by line with what the tool reports, and the exit
// status.

#include "ToolRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using korvan::test::ToolRun;

// The result holds what the tool wrote to standard output and standard error, and its exit status.
// Tests that need a pipe, strace or a shell in between start KORVAN_TOOL themselves.
ToolRun tool(const QStringList& args)
{
    return korvan::test::runTool(args);
}

// The path goes to the tool and also into the expected text, because findings repeat the file name
// as it was given on the command line.
QString fixture(const QString& name)
{
    return QString(FIXTURES) + "/check/" + name;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot X once per row of X_data, so the two must
// keep matching names and column names. The tests agree on three exit statuses: 0 when there is
// nothing worse than a note, 1 for an error or a warning and also for wrong usage, 2 for a file
// that cannot be read. Findings are expected on standard output; usage and read errors on standard
// error.
class TstToolCheck : public QObject {
    Q_OBJECT

private slots:
    // Every row ends its list with the summary, because findings() gives the last entry a
    // different prefix from the others. The summary's words change with the count: "1 warning",
    // but "0 warnings".
    void findings_data()
    {
        QTest::addColumn<QString>("file");
        // Each finding without the "FILE:" in front; the summary line last.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exitCode");

        QTest::addRow("clean") << "clean.txt" << QStringList{"0 errors, 0 warnings, 0 notes"} << 0;
        QTest::addRow("lone hex digit")
            << "lone-digit.txt"
            << QStringList{"1:7: warning: lone hex digit 'c' is skipped: the hex scan takes "
                           "digits only in pairs",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("other skipped characters")
            << "skipped.txt"
            << QStringList{"1:7: warning: 'x?' forms no hex pair and is skipped",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        // The byte 0x33 comes out when ':' is treated as a letter digit: its code is 58, and 58 -
        // 'A' + 10 = 58 - 65 + 10 = 3. Continuing from '9' would give 0x3A instead, so the row
        // pins down which arithmetic the message reports.
        QTest::addRow("colon taken as a digit")
            << "not-a-digit.txt"
            << QStringList{"1:4: warning: '3:' gives the byte 0x33: ':' is not a hex digit, but "
                           "the hex scan takes it as one",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("pair in columns 68 and 69")
            << "column-69.txt"
            << QStringList{"2:69: warning: the pair in columns 68 to 69 counts only while this "
                           "line follows the line sent: a store of this line blanks column 69",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("hex line, columns 70 and 71")
            << "hex-columns-70.txt"
            << QStringList{"1:70: warning: 'xy' in columns 70 to 71 lies past the hex field: "
                           "the hex scan never reads it and a store drops it",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("text line, columns 70 and 71")
            << "text-columns-70.txt"
            << QStringList{"1:70: warning: 'ab' in columns 70 to 71 lies outside the label "
                           "fields: a store drops it",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        // Column 72 has a finding of its own; the two rows before this one cover columns 70 and
        // 71, where the wording depends on whether the line is hex or text.
        QTest::addRow("odd tag")
            << "tag.txt"
            << QStringList{"1:72: warning: tag '#' in column 72 is neither blank nor '$': the "
                           "line counts as a text line and a store blanks the tag",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("hex run without a pair")
            << "empty-run.txt"
            << QStringList{"2:1: warning: the hex run from line 2 holds no hex pair: sending it "
                           "sends nothing",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("over capacity, at the 1025th byte")
            << "over-capacity.txt"
            << QStringList{"31:9: error: byte 1025 of the hex run from line 1, which holds "
                           "1054: a telegram takes 1024, so sending the run fails",
                           "1 error, 0 warnings, 0 notes"}
            << 1;
        QTest::addRow("data byte without status")
            << "data-without-status.txt"
            << QStringList{"1:10: error: data byte 0x05 has no status byte before it: the MIDI "
                           "port refuses the whole run",
                           "1 error, 0 warnings, 0 notes"}
            << 1;
        QTest::addRow("F7 without F0")
            << "stray-f7.txt"
            << QStringList{"1:10: error: F7 ends a SysEx that no F0 began: the MIDI port refuses "
                           "the whole run",
                           "1 error, 0 warnings, 0 notes"}
            << 1;
        // The finding points to where the SysEx begins, since the missing F7 has no position of
        // its own.
        QTest::addRow("SysEx without F7")
            << "unterminated.txt"
            << QStringList{"1:1: error: the SysEx begun here is not ended by an F7: the MIDI port "
                           "refuses the whole run",
                           "1 error, 0 warnings, 0 notes"}
            << 1;
        QTest::addRow("message cut short")
            << "incomplete.txt"
            << QStringList{"1:7: error: the message 0x90 lacks data bytes: the MIDI port refuses "
                           "the whole run",
                           "1 error, 0 warnings, 0 notes"}
            << 1;
        // A note alone leaves the exit status at 0, unlike a warning, so a script that checks the
        // status still accepts such a file.
        QTest::addRow("no F0 first is a note, not a failure")
            << "no-f0.txt"
            << QStringList{"1:1: note: the hex run from line 1 starts with 0x90, not F0: it is "
                           "sent as ordinary MIDI messages, not as a SysEx",
                           "0 errors, 0 warnings, 1 note"}
            << 0;
        // One finding covers the whole range of surplus lines and stands at the first of them,
        // rather than one finding per line.
        QTest::addRow("lines past the 100th")
            << "past-100.txt"
            << QStringList{"101:1: warning: lines 101 to 102 lie past the 100th: a load ignores "
                           "them",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("0x1A before the end")
            << "end-mark.txt"
            << QStringList{"2:1: warning: 0x1A ends the file here: a load ignores everything "
                           "after it",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        // A file without any CR gets this one warning for the whole file. The next row has CR LF
        // lines around the lone LF, and there the wording speaks of the single LF.
        QTest::addRow("no CR in the file")
            << "lf-only.txt"
            << QStringList{"1:7: warning: the file has no CR: an LF alone does not end a line, "
                           "so a load reads the whole file as one line",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        QTest::addRow("LF without CR among CR LF lines")
            << "lone-lf.txt"
            << QStringList{"2:4: warning: LF without a CR before it does not end the line: a "
                           "load reads on into the same line",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        // A load cuts each line at column 72: a hex line pushed one column
        // on, or by a byte-order mark, becomes a text line.
        QTest::addRow("byte-order mark before a hex line")
            << "bom-hex.txt"
            << QStringList{"1:1: warning: the file starts with a UTF-8 byte-order mark (EF BB "
                           "BF): a load keeps its three bytes as the first characters of line 1, "
                           "which moves the rest of the line three columns on",
                           "1:73: warning: '  $' in columns 73 to 75 lies past the line's 72 "
                           "columns: a load drops it",
                           "1:75: note: the '$' in column 75 was probably meant as the hex tag, "
                           "which counts only in column 72: the line loads as a text line",
                           "0 errors, 2 warnings, 1 note"}
            << 1;
        // The dropped text '$/  (1)' is 7 characters long, hence columns 73 to 79. Warning and
        // note share column 73, and the list comparison also fixes their order: the warning first.
        QTest::addRow("$ in column 73")
            << "dollar-73.txt"
            << QStringList{"1:73: warning: '$/  (1)' in columns 73 to 79 lies past the line's 72 "
                           "columns: a load drops it",
                           "1:73: note: the '$' in column 73 was probably meant as the hex tag, "
                           "which counts only in column 72: the line loads as a text line",
                           "0 errors, 1 warning, 1 note"}
            << 1;
        // The line number that a save writes is no finding (clean.txt has
        // it on every line); what follows it is.
        QTest::addRow("text after the line number")
            << "past-72.txt"
            << QStringList{"1:73: warning: '/  (1)  was Volume' in columns 73 to 90 lies past "
                           "the line's 72 columns: a load drops it",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
        // The tail runs from column 73 to 372, which is 300 characters. The message quotes just
        // its beginning, followed by dots, whereas the 18 characters of the row above are quoted
        // in full; the column range still covers the whole tail.
        QTest::addRow("hundreds of characters past column 72")
            << "long-tail.txt"
            << QStringList{"1:73: warning: 'xxxxxxxxxxxxxxxxxxxx'... in columns 73 to 372 lies "
                           "past the line's 72 columns: a load drops it",
                           "0 errors, 1 warning, 0 notes"}
            << 1;
    }
    void findings()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);
        const QString path = fixture(file);
        const ToolRun r = tool({"check", path});
        // Splitting text that ends with a line feed leaves an empty last element. Taking it off
        // checks that the final line is ended and leaves one element per printed line.
        QStringList lines = QString::fromUtf8(r.out).split('\n');
        QCOMPARE(lines.takeLast(), QString()); // the output ends with a line end
        QStringList want;
        for (const QString& line : expected)
            want << path + ':' + line;
        // The loop has put "path:" before the summary as if it were a finding. This replaces that
        // entry, since the summary has no line and column and is printed as "path: 0 errors, ...".
        want.last() = path + ": " + expected.last(); // the summary
        // Whole lists are compared, so an extra finding, a missing one or a changed order fails
        // the row.
        QCOMPARE(lines, want);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, exitCode);
    }

    // "-" reads standard input, as the other commands do.
    void standardInput()
    {
        QFile fixtureFile(fixture("lone-digit.txt"));
        QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
        QProcess p;
        p.start(KORVAN_TOOL, {"check", "-"});
        p.write(fixtureFile.readAll());
        // The tool sees the end of its input once this channel closes; without it a reader that
        // reads to the end would go on waiting until the timeout below.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        // With no file name to show, the output carries "-" in its place, in the finding as well
        // as in the summary.
        QCOMPARE(p.readAllStandardOutput(),
                 QByteArray("-:1:7: warning: lone hex digit 'c' is skipped: the hex scan takes "
                            "digits only in pairs\n-: 0 errors, 1 warning, 0 notes\n"));
    }

    // More lines than an int counts: 2^31 + 111 CRs, fed through a FIFO on
    // standard input, so nothing of it is kept on disk. Every CR ends a
    // line, so 2^31 + 11 lines lie past the 100th.
    void linesPastTheRangeOfAnInt()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath("crs"));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        // With SIGPIPE ignored, writing to a FIFO that has lost its reader returns -1 and ends the
        // writer's loop; by default the signal would kill the whole test program.
        const auto oldHandler = std::signal(SIGPIPE, SIG_IGN); // a tool that ends early
        // 2^31 + 111 = 2147483759, which is also the number of the last line, as each byte sent is
        // one CR. It is past 2147483647, the largest 32-bit int. The cast comes before the shift
        // because the shift would overflow an int.
        constexpr qint64 Total = (qint64(1) << 31) + 111;
        qint64 sent = 0;
        // Opening a FIFO for writing waits until someone opens it for reading, and the reverse
        // holds too. The writer therefore needs its own thread: one thread doing both would block
        // at the first open.
        std::thread writer([&] {
            // O_CLOEXEC keeps the write end out of the child process. If the tool inherited it,
            // the FIFO would still have a writer after the close below, and the tool would never
            // reach the end of its input.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            const QByteArray chunk(1 << 20, '\r');
            while (sent < Total) {
                // A write may take less than it is offered, so the loop counts what was really
                // sent. The minimum trims the tail: after 2048 full chunks of 2^20 bytes, 111
                // remain.
                const ssize_t n = ::write(fd, chunk.constData(),
                                          std::size_t(qMin<qint64>(chunk.size(), Total - sent)));
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(fd);
        });
        QProcess p;
        p.setStandardInputFile(QFile::decodeName(fifo));
        p.start(KORVAN_TOOL, {"check", "-"});
        const bool finished = p.waitForFinished(600000);
        // The kill has to come before the join. A tool that has stopped reading leaves the writer
        // blocked on a full FIFO; its death closes the read end, the write fails, and the thread
        // can finish.
        if (!finished) {
            p.kill();
            p.waitForFinished();
        }
        // Joining comes before the first check that follows, because a failing QVERIFY returns
        // from the function, and destroying a thread that is still joinable terminates the
        // program. After the join, sent can also be read without a lock.
        writer.join();
        std::signal(SIGPIPE, oldHandler);
        QVERIFY(finished);
        // A tool that stopped reading early would leave this count short, so the check shows that
        // the whole input was taken in.
        QCOMPARE(sent, Total);
        QCOMPARE(p.readAllStandardOutput(),
                 QByteArray("-:101:1: warning: lines 101 to 2147483759 lie past the 100th: a load "
                            "ignores them\n-: 0 errors, 1 warning, 0 notes\n"));
        QCOMPARE(p.exitCode(), 1);
    }

    // Findings come in the order of the file, whatever found them.
    void findingsInFileOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("many.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "F0 01 c " puts F0 in column 1, 01 in column 4 and the lone digit c in column 7; padding
        // to 71 characters places the '$' tag in column 72. Each such line gives two findings of
        // different kinds: a SysEx without F7 and a lone digit.
        const QByteArray hex = QByteArray("F0 01 c ").leftJustified(71, ' ') + "$\r\n";
        // The middle line has '#' as its tag and so counts as a text line, which separates the two
        // hex lines into two runs. Each run then reports its own unended SysEx, at 1:1 and at 3:1.
        f.write(hex + QByteArray("x").leftJustified(71, ' ') + "#\r\n" + hex);
        f.close();
        const ToolRun r = tool({"check", path});
        QCOMPARE(r.exitCode, 1);
        QStringList places;
        for (const QByteArray& line : r.out.split('\n')) {
            // Cutting off the path and the character after it leaves "1:7: warning: ...", which
            // splits into line, column, severity and message. The summary has no colon left after
            // the cut, and the empty piece after the last line feed has none either, so the size
            // test drops both.
            const QList<QByteArray> parts = line.mid(path.size() + 1).split(':');
            if (parts.size() > 2)
                places << parts[0] + ':' + parts[1] + ' ' + parts[2].trimmed();
        }
        // The parentheses around the list are needed: the preprocessor does not treat braces as
        // grouping and would take the commas inside them as separators between macro arguments.
        QCOMPARE(places, (QStringList{"1:1 error", "1:7 warning", "2:72 warning", "3:1 error",
                                      "3:7 warning"}));
    }

    // A file name reaches the terminal with its control characters, and
    // the bytes that are not UTF-8, as \xNN: it can neither split a
    // FILE:LINE:COLUMN line nor play an escape sequence. Other letters pass.
    void fileNamesAreShownEscaped_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shown");
        QTest::addRow("line feed") << QByteArray("a\nb.txt") << QByteArray("a\\x0Ab.txt");
        QTest::addRow("escape sequence") << QByteArray("\x1b]0;owned\x07\x1b[2J.txt")
                                         << QByteArray("\\x1B]0;owned\\x07\\x1B[2J.txt");
        QTest::addRow("carriage return and DEL")
            << QByteArray("x\r\x7f.txt") << QByteArray("x\\x0D\\x7F.txt");
        // C2 9B is well-formed UTF-8 for the control character U+009B, so being valid UTF-8 is not
        // enough for bytes to pass. The literal is split because a \x escape takes every hex digit
        // that follows, and "\x9b31" would be read as one escape.
        QTest::addRow("C1 control") << QByteArray("c\xc2\x9b"
                                                  "31m.txt")
                                    << QByteArray("c\\xC2\\x9B31m.txt");
        QTest::addRow("not UTF-8") << QByteArray("caf\xe9.txt") << QByteArray("caf\\xE9.txt");
        // C3 starts a two-byte sequence, and here the name ends before the second byte.
        QTest::addRow("cut UTF-8") << QByteArray("caf\xc3") << QByteArray("caf\\xC3");
        QTest::addRow("UTF-8 letters") << QByteArray("caf\xc3\xa9 \xe2\x82\xac.txt")
                                       << QByteArray("caf\xc3\xa9 \xe2\x82\xac.txt");
    }
    void fileNamesAreShownEscaped()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shown);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const QByteArray path = folder + name;
        QFile source(fixture("lone-digit.txt"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray contents = source.readAll();
        // The file is created with the system call because some of these names are not valid
        // UTF-8, and a QFile, which takes a QString, could not be given their exact bytes.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, contents.constData(), std::size_t(contents.size())),
                 ssize_t(contents.size()));
        ::close(fd);

        // The name's own bytes, which a QString argument would not keep: the
        // shell's printf makes them from octal escapes.
        QByteArray escaped;
        // Each byte becomes a backslash and three octal digits: a line feed gives \012, 'a' gives
        // \141, 0xE9 gives \351. The cast to uchar keeps bytes from 0x80 up from turning negative.
        // As the whole path is escaped, the argument is plain ASCII, and a '%' in it cannot act as
        // a printf format.
        for (const char c : path)
            escaped += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        // The shell receives the tool as $0 and the escaped path as $1. exec puts the tool in the
        // shell's place, so the exit status is the tool's own, and the quotes keep spaces in the
        // name together. Command substitution strips line feeds at the end of its output, so a
        // name that ends in one cannot be tested this way.
        const auto checkByName = [&escaped] {
            return korvan::test::runProgram(
                "sh", {"-c", "exec \"$0\" check \"$(printf \"$1\")\"", KORVAN_TOOL, escaped});
        };
        const ToolRun r = checkByName();
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, folder + shown +
                            ":1:7: warning: lone hex digit 'c' is skipped: the hex "
                            "scan takes digits only in pairs\n" +
                            folder + shown + ": 0 errors, 1 warning, 0 notes\n");

        // The second run uses the same name with the file gone, to check that the error message on
        // standard error escapes the name just as the findings do.
        QVERIFY(::unlink(path.constData()) == 0);
        const ToolRun missing = checkByName();
        QCOMPARE(missing.exitCode, 2);
        QCOMPARE(missing.err, "korvan-tool: " + folder + shown + ": No such file or directory\n");
    }

    // A "regular" file whose reads wait (a system file such as /proc/kmsg, a
    // file system that does not answer) gives a clear error after a short
    // wait, never holds the reader for good: strace makes the file's reads
    // wait in the kernel, or say that they would.
    void readsThatWaitEndInAnError_data()
    {
        QTest::addColumn<QString>("injection");
        QTest::addColumn<QByteArray>("said");
        const QByteArray waits = "lone-digit.txt: reading it waits: no data came for 3 seconds\n";
        // strace takes the delay in microseconds, so the read is held for 60 seconds, far beyond
        // the tool's 3 seconds and the 12 seconds this test waits.
        QTest::addRow("a read that waits in the kernel")
            << "inject=read:delay_enter=60000000" << waits;
        QTest::addRow("reads that would wait") << "inject=read:error=EAGAIN" << waits;
        // when=1 makes just the first read fail. The expected text is the ordinary summary, so a
        // single EAGAIN must lead to another try and not to an error.
        QTest::addRow("one read that would wait, then data")
            << "inject=read:error=EAGAIN:when=1" << QByteArray("0 errors, 1 warning, 0 notes\n");
    }
    void readsThatWaitEndInAnError()
    {
        QFETCH(QString, injection);
        QFETCH(QByteArray, said);
        if (QStandardPaths::findExecutable("strace").isEmpty())
            QSKIP("strace is not installed");
        const QString path = fixture("lone-digit.txt");
        QProcess traced;
        // The expected text may come on either stream, the error on standard error or the summary
        // on standard output, and strace's own complaints are searched too. Merging puts them into
        // one buffer.
        traced.setProcessChannelMode(QProcess::MergedChannels);
        // -P limits the injection to reads of this one file, so that the reads made while the
        // program loads stay undisturbed. -f follows the tool's threads, and -o sends the trace
        // itself to /dev/null, out of the output that is searched.
        traced.start("strace", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=read", "-P", path,
                                "-e", injection, KORVAN_TOOL, "check", path});
        QVERIFY(traced.waitForStarted());
        // What the tool says comes within a few seconds. Its end does not
        // show it: strace holds the waiting read's thread, and with it the
        // process, until its delay is over.
        QElapsedTimer clock;
        clock.start();
        QByteArray output;
        while (!output.contains(said) && clock.elapsed() < 12000 &&
               traced.state() != QProcess::NotRunning) {
            traced.waitForReadyRead(100);
            output += traced.readAll();
        }
        // The process may have ended between the last read and the loop's test of its state; this
        // picks up what it wrote by then.
        output += traced.readAll();
        traced.kill();
        traced.waitForFinished();
        // This must come before the final check: where tracing is not permitted, the expected text
        // is absent for a reason that has nothing to do with the tool.
        if (output.contains("ptrace"))
            QSKIP("this machine does not let strace trace");
        QVERIFY2(output.contains(said), output);
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addRow("missing file") << "/nonexistent/lines.txt"
                                      << "/nonexistent/lines.txt: No such file or directory";
        // Only the reason is given here, which is enough because unreadable() looks for the
        // message as a part of standard error.
        QTest::addRow("a directory") << QString(FIXTURES) << "Is a directory";
    }
    void unreadable()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        const ToolRun r = tool({"check", path});
        QCOMPARE(r.exitCode, 2);
        // Nothing may reach standard output, not even a summary, so that an unread file cannot be
        // mistaken for one without findings.
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("no file") << QStringList{"check"} << 1;
        // The first file exists and has no findings, so the status 1 can come only from the
        // surplus argument. The unknown option below relies on the same file in the same way.
        QTest::addRow("two files") << QStringList{"check", fixture("clean.txt"), "x"} << 1;
        QTest::addRow("unknown option")
            << QStringList{"check", "--deep", fixture("clean.txt")} << 1;
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const ToolRun r = tool(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains("check FILE"), r.err);
    }

    // The help names every kind of finding.
    void help()
    {
        const ToolRun r = tool({"check", "--help"});
        QCOMPARE(r.exitCode, 0);
        // The phrases are looked up one by one, and a failure prints the one that is missing. A
        // new kind of finding is covered here only once its phrase is added to this list.
        for (const char* kind : {"lone hex digit", "skipped characters", "not a hex digit",
                                 "column 69", "columns 70 to 72", "empty hex run", "over capacity",
                                 "F7 without F0", "unterminated SysEx", "past line 100", "0x1A",
                                 "LF without CR", "no F0 first", "Exit status"})
            QVERIFY2(r.out.contains(kind), kind);
    }
};

QTEST_GUILESS_MAIN(TstToolCheck)
#include "tst_tool_check.moc"
