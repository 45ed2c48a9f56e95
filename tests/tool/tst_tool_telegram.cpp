// korvan-tool telegram, run as a user runs it: arguments in, bytes and exit
// status out.

#include "KilledAtCall.h"
#include "ToolRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using korvan::test::runProgram;
using korvan::test::runTool;
using korvan::test::ToolRun;

namespace {

// An ordinary user's limit on the size of the files it writes, so small
// that the telegram does not fit.
const korvan::test::ToolRunSetup SmallFileLimit{.inChild = [] {
    // By default the kernel kills a process that writes past its file size limit. With SIGXFSZ
    // ignored the write fails with an error instead, which the tool can report. Both the ignored
    // signal and the limit survive exec.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {
        50, 50
    };
    ::setrlimit(RLIMIT_FSIZE, &small);
}};

QString fixture(const char* name)
{
    return QString(FIXTURES) + '/' + name;
}

QByteArray readAll(const QString& path)
{
    // The marker keeps a file that cannot be opened apart from an empty one. On a FIFO the open
    // blocks until a writer opens the other end, and the read lasts until the writer closes it.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& dir)
{
    // Hidden brings in dot files, and System brings in FIFOs, device nodes and dangling links, so
    // a leftover of whatever kind shows up. The list comes sorted by name, so two listings can be
    // compared directly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The text telegram of a line whose label columns hold `group1` in payload
// bytes 2..7 and blanks elsewhere.
QByteArray textTelegram(const char* header, const char* group1)
{
    // With the 11-byte headers used below the size is 11 + 8 for the first group, 9 * 8 = 72 for
    // the blank groups and 5 for the tail: 96 bytes, the size that specialOutput expects too.
    QByteArray t = fromHex(header) + fromHex(group1);
    for (int g = 0; g < 9; ++g)
        t += fromHex("00") + QByteArray(7, ' ');
    return t + fromHex("00202020F7");
}

} // namespace

class TestToolTelegram : public QObject {
    Q_OBJECT

private slots:
    void telegrams_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("text line") << "1"
                                   << textTelegram("F0007E4B0100050049"
                                                   "3929",
                                                   "0001566F6C756D65");
        QTest::addRow("hex run up to the next text line") << "2" << fromHex("F07E010203F7");
        QTest::addRow("hex run from its second line") << "3" << fromHex("03F7");
        // A line number within 1 to 100 but past the end of the file counts as a blank text line
        // and yields a full telegram, not an error.
        QTest::addRow("blank line beyond the file") << "50"
                                                    << textTelegram("F0007E4B0100050049"
                                                                    "0101",
                                                                    "0001202020202020");
    }
    void telegrams()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, expected);
        // Standard output and the `-o` file are held against the same expected bytes. Comparing
        // them as hex makes a mismatch readable in the test log.
        const ToolRun toStdout = runTool({"telegram", fixture("mixed.txt"), line});
        QCOMPARE(toStdout.exitCode, 0);
        QCOMPARE(toStdout.out.toHex(' '), expected.toHex(' '));
        QCOMPARE(toStdout.err, QByteArray());

        QTemporaryDir dir;
        const QString out = dir.filePath("out.syx");
        const ToolRun toFile = runTool({"telegram", fixture("mixed.txt"), line, "-o", out});
        QCOMPARE(toFile.exitCode, 0);
        QCOMPARE(toFile.out, QByteArray());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toHex(' '), expected.toHex(' '));
    }

    // An empty hex run: both commands say so on standard error, and `send`
    // does not look for a port.
    void nothingToSend_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addRow("telegram") << "telegram";
        QTest::addRow("send") << "send";
    }
    void nothingToSend()
    {
        QFETCH(QString, command);
        // No port is named here. Status 0 from `send` therefore also holds on a machine without
        // MIDI, where a send that looked for a port would end with 4.
        const ToolRun r = runTool({command, fixture("mixed.txt"), "5"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(r.err, QByteArray("nothing to send\n"));
    }

    // The rows go by exit status: 1 for wrong arguments, 2 for a FILE that cannot be read, 3 for a
    // hex run that is too long. `message` is only a part of what standard error must contain, and
    // the match is case-sensitive, so "Usage" and "usage" are different texts.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString mixed = fixture("mixed.txt");
        QTest::addRow("no arguments") << QStringList{} << 1 << "Usage";
        QTest::addRow("unknown command") << QStringList{"frobnicate"} << 1 << "unknown command";
        QTest::addRow("missing LINE") << QStringList{"telegram", mixed} << 1 << "usage";
        // 0 and 101 are the nearest numbers outside the allowed range on either side.
        QTest::addRow("line 0") << QStringList{"telegram", mixed, "0"} << 1 << "1 to 100";
        QTest::addRow("line 101") << QStringList{"telegram", mixed, "101"} << 1 << "1 to 100";
        QTest::addRow("line not a number")
            << QStringList{"telegram", mixed, "x1"} << 1 << "1 to 100";
        QTest::addRow("-o without a name")
            << QStringList{"telegram", mixed, "1", "-o"} << 1 << "-o";
        QTest::addRow("unknown option")
            << QStringList{"telegram", mixed, "1", "--fast"} << 1 << "--fast";
        QTest::addRow("missing file") << QStringList{"telegram", "/nonexistent/lines.txt", "1"} << 2
                                      << "/nonexistent/lines.txt: No such file or directory";
        QTest::addRow("a directory")
            << QStringList{"telegram", QString(FIXTURES), "1"} << 2 << "Is a directory";
        QTest::addRow("over capacity") << QStringList{"telegram", fixture("overfull.txt"), "1"} << 3
                                       << "Fehler bei Bereichsprüfung";
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const ToolRun r = runTool(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, QByteArray());
        // The tool's bytes are decoded as UTF-8 first, otherwise the umlaut in the over-capacity
        // message would not match.
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err);
    }

    void overCapacityWritesNoFile()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.syx");
        QCOMPARE(runTool({"telegram", fixture("overfull.txt"), "1", "-o", out}).exitCode, 3);
        // The refusal must come before OUT is created. The next run uses the same path and
        // succeeds, so it is the length of the run that decides.
        QVERIFY(!QFile::exists(out));
        // From line 2 on the run holds 29 * 34 + 5 bytes and fits.
        QCOMPARE(runTool({"telegram", fixture("overfull.txt"), "2", "-o", out}).exitCode, 0);
        QCOMPARE(QFileInfo(out).size(), 29 * 34 + 5);
    }

    // A write that fails half-way leaves the old output whole.
    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.syx");
        {
            // The inner scope closes the file, so "old" is on disk before the tool runs.
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const ToolRun r =
            runTool({"telegram", fixture("mixed.txt"), "1", "-o", out}, SmallFileLimit);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("out.syx"), r.err);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        // Only out.syx may remain. A temporary file left by the broken-off write would be counted
        // as well, even a hidden one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // -o naming the line file itself, however it is spelt, is refused
    // before anything is written.
    void outputIsTheInputFile_data()
    {
        // Comparing names would catch only the first row. The next two need the path resolved, and
        // the hard link has nothing to resolve: only the file's identity, device and inode, gives
        // it away.
        QTest::addColumn<QString>("out");
        QTest::addRow("same name") << "lines.txt";
        QTest::addRow("another path") << "sub/../lines.txt";
        QTest::addRow("symbolic link") << "link.txt";
        QTest::addRow("hard link") << "hard.txt";
    }
    void outputIsTheInputFile()
    {
        QFETCH(QString, out);
        QTemporaryDir dir;
        const QString lines = dir.filePath("lines.txt");
        // A copy, so that a tool that did overwrite its input would not destroy the fixture.
        QVERIFY(QFile::copy(fixture("mixed.txt"), lines));
        // The path `sub/../lines.txt` resolves only if `sub` exists.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QVERIFY(QFile::link(lines, dir.filePath("link.txt")));
        // QFile::link makes symbolic links on Unix, so the hard link needs the system call.
        QVERIFY(::link(QFile::encodeName(lines).constData(),
                       QFile::encodeName(dir.filePath("hard.txt")).constData()) == 0);
        // Taken after all the links are made, so a difference at the end comes from the tool.
        const QStringList before = entriesOf(dir.path());

        const ToolRun r = runTool({"telegram", lines, "1", "-o", dir.filePath(out)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("is the line file FILE itself"), r.err);
        QCOMPARE(readAll(lines), readAll(fixture("mixed.txt")));
        QCOMPARE(entriesOf(dir.path()), before);
    }

    // Standard output that a shell opened on the line file (`>> FILE`) is
    // the line file too: refused before anything is written, whether the
    // bytes go there by default or by an OUT that names standard output.
    // Standard output that is another file still takes them.
    void standardOutputIsTheInputFile_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("lineFileAsInput");
        QTest::addRow("no OUT") << QStringList{} << false;
        QTest::addRow("OUT -") << QStringList{"-o", "-"} << false;
        QTest::addRow("OUT /dev/stdout") << QStringList{"-o", "/dev/stdout"} << false;
        QTest::addRow("OUT /proc/self/fd/1") << QStringList{"-o", "/proc/self/fd/1"} << false;
        QTest::addRow("FILE - from the line file") << QStringList{"-o", "/dev/stdout"} << true;
    }
    void standardOutputIsTheInputFile()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, lineFileAsInput);
        QTemporaryDir dir;
        const QString lines = dir.filePath("lines.txt");
        const QString other = dir.filePath("other.syx");
        QVERIFY(QFile::copy(fixture("mixed.txt"), lines));
        const auto appendingTo = [lineFileAsInput, lines](const QString& target) {
            const QByteArray in = QFile::encodeName(lines);
            const QByteArray out = QFile::encodeName(target);
            return korvan::test::ToolRunSetup{.inChild = [lineFileAsInput, in, out] {
                if (lineFileAsInput)
                    ::dup2(::open(in.constData(), O_RDONLY), 0);
                ::dup2(::open(out.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600), 1);
            }};
        };
        const QString file = lineFileAsInput ? "-" : lines;

        const ToolRun r = runTool(QStringList{"telegram", file, "1"} + options, appendingTo(lines));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("standard output") &&
                     r.err.contains("is the line file FILE itself"),
                 r.err);
        QCOMPARE(readAll(lines), readAll(fixture("mixed.txt")));

        const ToolRun elsewhere =
            runTool(QStringList{"telegram", file, "1"} + options, appendingTo(other));
        QVERIFY2(elsewhere.exitCode == 0, elsewhere.err);
        QCOMPARE(QFileInfo(other).size(), 96);
        QCOMPARE(readAll(lines), readAll(fixture("mixed.txt")));
    }

    // OUT that is a FIFO or a device is written as a shell redirect writes
    // it, by root and by an ordinary user alike, and stays what it was.
    void specialOutput()
    {
        const QByteArray expected = runTool({"telegram", fixture("mixed.txt"), "1"}).out;
        QCOMPARE(expected.size(), 96);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Started without waiting, because the tool cannot finish before someone reads the FIFO.
        // Waiting for its exit before the read below would block both sides.
        QProcess writer;
        writer.start(KORVAN_TOOL, {"telegram", fixture("mixed.txt"), "1", "-o", fifo});
        QCOMPARE(readAll(fifo), expected); // opens once the tool does
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitCode(), 0);
        // A tool that wrote a temporary file and renamed it over OUT would leave a regular file
        // here.
        QCOMPARE(QFileInfo(fifo).isFile(), false);

        const QString device = dir.filePath("null");
        // Character device 1,3 is the null device. Without the right to make one the test is
        // reported as skipped, though the FIFO checks above have already run.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0666) == 0); // past the umask
        // QTemporaryDir makes its folder with mode 0700, which user 65534 could not enter. 0755
        // lets that user in but not create files there, so the tool has to write to the device
        // itself.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        // A copy of the tool and the line file that the ordinary user reaches.
        const QString toolCopy = dir.filePath("korvan-tool");
        const QString lines = dir.filePath("lines.txt");
        QVERIFY(QFile::copy(KORVAN_TOOL, toolCopy));
        QVERIFY(QFile::copy(fixture("mixed.txt"), lines));
        // User 65534 has neither the owner's id nor the file's group, so it is the read bit for
        // others that counts.
        QVERIFY(QFile::setPermissions(lines, QFile::ReadOwner | QFile::ReadOther));

        const QStringList args{"telegram", lines, "1", "-o", device};
        // Root could replace the node in this folder, which the ordinary user cannot, so the
        // checks of type and device number below matter most for this run.
        const ToolRun byRoot = runProgram(toolCopy, args);
        QCOMPARE(byRoot.exitCode, 0);
        const ToolRun byUser = runProgram(
            "setpriv",
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", toolCopy} + args);
        QVERIFY2(byUser.exitCode == 0, byUser.err);
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link put in the node's place would not
        // pass for the device.
        QVERIFY(::lstat(QFile::encodeName(device).constData(), &st) == 0);
        QVERIFY(S_ISCHR(st.st_mode));
        QCOMPARE(st.st_rdev, ::makedev(1, 3));
        QCOMPARE(entriesOf(dir.path()), (QStringList{"fifo", "korvan-tool", "lines.txt", "null"}));
    }

    // "-o -" and "-o /dev/stdout" write standard output, also when it is a
    // pipe, and make no file; a socket as OUT is no file to write.
    void outputToStandardOutput_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addRow("dash") << "-";
        QTest::addRow("/dev/stdout") << "/dev/stdout";
    }
    void outputToStandardOutput()
    {
        QFETCH(QString, out);
        const QByteArray expected = runTool({"telegram", fixture("mixed.txt"), "1"}).out;
        QCOMPARE(expected.size(), 96);
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const ToolRun r = runTool({"telegram", fixture("mixed.txt"), "1", "-o", out});
        QDir::setCurrent(previous);
        QVERIFY2(r.exitCode == 0, r.err);
        QCOMPARE(r.out.toHex(' '), expected.toHex(' '));
        QCOMPARE(entriesOf(dir.path()), QStringList{});
    }
    void socketOutput()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath("out.sock");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socket);
        QVERIFY(std::size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        const ToolRun r = runTool({"telegram", fixture("mixed.txt"), "1", "-o", socket});
        ::close(fd);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("out.sock: not a file that can be written"), r.err);
    }

    // "telegram - LINE -o OUT" with OUT being standard input is refused
    // before anything is written.
    void standardInputIsTheOutput()
    {
        QTemporaryDir dir;
        const QString lines = dir.filePath("lines.txt");
        QVERIFY(QFile::copy(fixture("mixed.txt"), lines));
        const QByteArray path = QFile::encodeName(lines);
        const korvan::test::ToolRunSetup fromLines{.inChild = [path] {
            const int fd = ::open(path.constData(), O_RDONLY);
            ::dup2(fd, 0);
        }};
        const ToolRun r = runTool({"telegram", "-", "1", "-o", lines}, fromLines);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("is the line file FILE itself"), r.err);
        QCOMPARE(readAll(lines), readAll(fixture("mixed.txt")));
    }

    // OUT with a second link, locked by another program: after a few
    // seconds the tool gives up and says why, writing nothing.
    void lockedOutput()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.syx");
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QVERIFY(::link(QFile::encodeName(out).constData(),
                       QFile::encodeName(dir.filePath("other.syx")).constData()) == 0);
        const int holder = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QVERIFY(::flock(holder, LOCK_EX) == 0);
        const ToolRun r = runTool({"telegram", fixture("mixed.txt"), "1", "-o", out});
        ::close(holder);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("out.syx: another program holds the file locked"), r.err);
        QCOMPARE(readAll(out), QByteArray("old"));
    }

    // A write in place killed after its new bytes (as it enters ftruncate)
    // leaves a mix of the new telegram and the old line file: telegram
    // refuses the file and check reports it, saying when the save was cut
    // off and naming the copy of the old contents. Put back to other good
    // contents (cp writes in place), the file is read again as it is, and
    // the stale copy goes.
    void damagedLineFile()
    {
        if (!korvan::test::canKillAtCall())
            QSKIP("no system-call filter on this machine");
        QTemporaryDir dir;
        const QString lines = dir.filePath("lines.txt");
        const QString out = dir.filePath("x.bin");
        const QString cache = dir.filePath("cache");
        QVERIFY(QFile::copy(fixture("mixed.txt"), lines));
        QByteArray old;
        for (int k = 1; k <= 60; ++k)
            old += QByteArray("old line ").append(QByteArray::number(k)).leftJustified(72, ' ') +
                   "/  (" + QByteArray::number(k) + ")\r\n";
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        QVERIFY(::link(QFile::encodeName(out).constData(),
                       QFile::encodeName(dir.filePath("x-link.bin")).constData()) == 0);
        const QByteArray tool = KORVAN_TOOL;
        const QByteArray outName = QFile::encodeName(out);
        const QByteArray linesName = QFile::encodeName(lines);
        const QByteArray cacheName = QFile::encodeName(cache);
        const int status = korvan::test::killedAtCall(SYS_ftruncate, [&] {
            ::setenv("XDG_CACHE_HOME", cacheName.constData(), 1);
            const char* argv[] = {tool.constData(),    "telegram", linesName.constData(), "1", "-o",
                                  outName.constData(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        });
        QVERIFY2(korvan::test::wasKilledAtCall(status), QByteArray::number(status));
        const QByteArray mixed = readAll(out);
        QVERIFY(mixed != old && mixed.size() == old.size());

        const korvan::test::ToolRunSetup setup{.environment = {"XDG_CACHE_HOME=" + cache}};
        const QString copies = cache + "/korvan/kept-copies";
        QStringList copyNames = entriesOf(copies).filter(QRegularExpression("x\\.bin\\.[^.]*$"));
        QCOMPARE(copyNames.size(), 1);
        const QString copy = copies + '/' + copyNames[0];
        QCOMPARE(readAll(copy), old);
        struct stat st {};
        QVERIFY(::stat(outName.constData(), &st) == 0);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&st.st_mtime));

        const ToolRun telegram = runTool({"telegram", out, "1"}, setup);
        QCOMPARE(telegram.exitCode, 2);
        QVERIFY2(telegram.err.contains("the file is damaged: a save of it was cut off at " +
                                       QByteArray(when)) &&
                     telegram.err.contains(copy.toUtf8()),
                 telegram.err);
        QCOMPARE(telegram.out, QByteArray());
        const ToolRun check = runTool({"check", out}, setup);
        QVERIFY2(check.out.contains("error: the file is damaged"), check.out);
        QVERIFY(check.exitCode != 0);
        // The same file as standard input is the same damaged file.
        const QByteArray path = QFile::encodeName(out);
        const korvan::test::ToolRunSetup fromFile{
            .inChild = [path] { ::dup2(::open(path.constData(), O_RDONLY), 0); },
            .environment = setup.environment};
        const ToolRun telegramIn = runTool({"telegram", "-", "1"}, fromFile);
        QCOMPARE(telegramIn.exitCode, 2);
        QVERIFY2(telegramIn.err.contains("standard input: the file is damaged") &&
                     telegramIn.err.contains(copy.toUtf8()),
                 telegramIn.err);
        QCOMPARE(telegramIn.out, QByteArray());
        const ToolRun checkIn = runTool({"check", "-"}, fromFile);
        QVERIFY2(checkIn.out.contains("-:1:1: error: the file is damaged"), checkIn.out);
        QCOMPARE(checkIn.exitCode, 1);
        // Through a pipe there is no file to look at: its lines are read.
        QCOMPARE(runTool({"telegram", "-", "1"},
                         {.input = readAll(out), .environment = setup.environment})
                     .exitCode,
                 0);

        // Good contents put back in place, neither the old nor the new.
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(readAll(fixture("three-notes.txt")));
        }
        QCOMPARE(runTool({"telegram", out, "1"}, setup).exitCode, 0);
        QCOMPARE(runTool({"check", out}, setup).out.contains("damaged"), false);
        QCOMPARE(entriesOf(copies), QStringList());
    }

    // "-" reads the line file from standard input.
    void standardInput()
    {
        const ToolRun r = runTool({"telegram", "-", "2"}, {.input = readAll(fixture("mixed.txt"))});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.toHex(' '), fromHex("F07E010203F7").toHex(' '));
    }

    // A FIFO that nobody writes to is refused at once, never waited on.
    void specialFileIsRefused()
    {
        // As FILE a FIFO is refused with status 2, while as OUT it is accepted, see specialOutput.
        // No process opens the other end here, so a plain blocking open would hang the tool.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.txt");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const ToolRun r = runTool({"telegram", fifo, "1"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains("pipe.txt: Operation not supported"), r.err);
    }

    // The help lines are matched literally, with the two blanks after each number, so rewording
    // the help means changing this list too. Of the version only the prefix is checked, and a new
    // number passes.
    void helpAndVersion()
    {
        const ToolRun help = runTool({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("telegram FILE LINE"));
        // Each exit status with its meaning, as the README gives them.
        for (const char* status :
             {"0  success", "1  wrong arguments",
              "2  FILE cannot be read, or OUT or standard output cannot be written",
              "3  the hex run holds more than 1024 bytes", "4  the MIDI port"})
            QVERIFY2(help.out.contains(status), status);
        const ToolRun version = runTool({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("korvan-tool "));
    }
};

QTEST_GUILESS_MAIN(TestToolTelegram)
#include "tst_tool_telegram.moc"
