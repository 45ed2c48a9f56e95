#include "linefile/LineFile.h"
#include "lines/LineTable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace korvan;

namespace {

QByteArray qbytes(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray padded(const QByteArray& text)
{
    return text.left(72).leftJustified(72, ' ');
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                               QDir::System);
}

const char* local(const QString& path)
{
    static QByteArray encoded;
    encoded = QFile::encodeName(path);
    return encoded.constData();
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(local(path), &st);
    return st;
}

AtomicWriteResult writeTo(const QString& path, std::string_view bytes)
{
    return writeFileAtomically(QFile::encodeName(path).toStdString(), bytes);
}

constexpr uid_t Nobody = 65534;

// Lets the unprivileged user into a temporary folder.
void openTo(const QString& dir, mode_t mode)
{
    QVERIFY(::chmod(local(dir), mode) == 0);
}

// A folder that no one but root may add files to, for as long as it lives.
struct ClosedFolder {
    explicit ClosedFolder(const QString& dir) : path(dir) { ::chmod(local(path), 0555); }
    ~ClosedFolder() { ::chmod(local(path), 0700); }
    QString path;
};

// Runs `act` in a child process as the unprivileged user 65534, as
// `setpriv --reuid=65534 --regid=65534 --clear-groups` would: permissions
// bind it as they bind any user, where root passes them all.
AtomicWriteResult asNobody(const std::function<AtomicWriteResult()>& act)
{
    if (::geteuid() != 0)
        return act();
    int fds[2];
    if (::pipe(fds) != 0)
        return {AtomicWriteResult::Stage::Open, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        AtomicWriteResult r{AtomicWriteResult::Stage::Open, -2};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
            ::setresuid(Nobody, Nobody, Nobody) == 0)
            r = act();
        const int out[3] = {static_cast<int>(r.stage), r.error, r.damaged ? 1 : 0};
        const bool sent = ::write(fds[1], out, sizeof out) == sizeof out;
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int in[3] = {static_cast<int>(AtomicWriteResult::Stage::Open), -3, 0};
    const bool got = child > 0 && ::read(fds[0], in, sizeof in) == sizeof in;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return got ? AtomicWriteResult{static_cast<AtomicWriteResult::Stage>(in[0]), in[1], in[2] != 0}
               : AtomicWriteResult{AtomicWriteResult::Stage::Open, -3};
}

} // namespace

class TestLineFile : public QObject {
    Q_OBJECT

private slots:
    void format()
    {
        LineTable table;
        table.setLine(5, TextLine::fromText("Volume"));
        const QByteArray blank(72, ' ');
        QByteArray expected;
        for (int k = 1; k <= 4; ++k)
            expected += blank + "/  (" + QByteArray::number(k) + ")\r\n";
        expected += padded("Volume") + "/  (5)\r\n";
        QCOMPARE(qbytes(formatLineFile(table, 5)), expected);
        QCOMPARE(qbytes(formatLineFile(table, 0)), QByteArray());

        table.setLine(100, TextLine::fromText(std::string(71, ' ') + "$"));
        const QByteArray all = qbytes(formatLineFile(table, 100));
        const QByteArray last = all.mid(all.lastIndexOf("\r\n", all.size() - 3) + 2);
        QCOMPARE(last, QByteArray(71, ' ') + "$/  (100)\r\n");
        QCOMPARE(last.size() - 2, 80);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addRow("empty file") << QByteArray() << QList<QByteArray>{};
        QTest::addRow("CR LF lines")
            << QByteArray("one\r\ntwo\r\n") << QList<QByteArray>{"one", "two"};
        QTest::addRow("CR alone ends a line")
            << QByteArray("one\rtwo\r") << QList<QByteArray>{"one", "two"};
        QTest::addRow("last line without an end")
            << QByteArray("one\r\ntwo") << QList<QByteArray>{"one", "two"};
        QTest::addRow("empty lines count")
            << QByteArray("\r\n\r\nx\r\n") << QList<QByteArray>{"", "", "x"};
        QTest::addRow("LF alone is a character")
            << QByteArray("a\nb\nc\n") << QList<QByteArray>{"a\nb\nc\n"};
        QTest::addRow("LF after CR LF is a character")
            << QByteArray("a\r\n\nb") << QList<QByteArray>{"a", "\nb"};
        QTest::addRow("0x1A ends the file")
            << QByteArray("one\r\ntw\x1Ao\r\nthree\r\n") << QList<QByteArray>{"one", "tw"};
        QTest::addRow("0x1A first") << QByteArray("\x1A"
                                                  "one\r\n")
                                    << QList<QByteArray>{};
        QTest::addRow("0x1A right after a line end")
            << QByteArray("one\r\n\x1A") << QList<QByteArray>{"one"};
        QTest::addRow("long line cut, suffix dropped") << QByteArray(500, 'x') + "/  (1)\r\n"
                                                       << QList<QByteArray>{QByteArray(72, 'x')};
        QTest::addRow("tag column makes a hex line")
            << QByteArray(71, ' ') + "$/  (1)\r\n"
            << QList<QByteArray>{QByteArray(71, ' ') + "$"};
        QTest::addRow("high and control bytes kept")
            << QByteArray("\x00\x01\x7F\x80\xE4\xFF", 6) + "\r\n"
            << QList<QByteArray>{QByteArray("\x00\x01\x7F\x80\xE4\xFF", 6)};
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.txt");
        writeFile(path, file);
        const LineFileReadResult result = readLineFile(path.toStdString());
        QCOMPARE(result.openError, 0);
        QCOMPARE(result.readError, 0);
        QCOMPARE(result.lines.size(), std::size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(qbytes(result.lines[static_cast<std::size_t>(i)].text()), padded(lines[i]));
    }

    void readsAtMostHundredLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.txt");
        QByteArray file;
        for (int k = 1; k <= 150; ++k)
            file += "line " + QByteArray::number(k) + "\r\n";
        writeFile(path, file);
        const LineFileReadResult result = readLineFile(path.toStdString());
        QCOMPARE(result.lines.size(), std::size_t(100));
        QCOMPARE(qbytes(result.lines.back().text()), padded("line 100"));
    }

    // A huge file without a single CR is one line: it is cut as it is read,
    // never held whole. (Sparse, so it costs no disk.)
    void gigabyteWithoutLineEnd()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("start") == 5);
            QVERIFY(f.resize(qint64(1) << 30));
        }
        const LineFileReadResult result = readLineFile(path.toStdString());
        QCOMPARE(result.readError, 0);
        QCOMPARE(result.lines.size(), std::size_t(1));
        QCOMPARE(qbytes(result.lines[0].text()), QByteArray("start") + QByteArray(67, '\0'));
    }

    // The survey notes what a load passes over, and changes nothing the load
    // reads.
    void survey_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("hasCR");
        QTest::addColumn<QList<QPoint>>("bareLineFeeds"); // x column, y line
        QTest::addColumn<QPoint>("endMark");              // null when none
        QTest::addColumn<qint64>("linesIgnored");
        const QByteArray hundred = QByteArray("x\r\n").repeated(100);
        // Up to a CR that is the last byte of the first 64 KiB read.
        const QByteArray crEndsChunk =
            hundred + QByteArray(64 * 1024 - hundred.size() - 1, 'y') + '\r';
        QTest::addRow("CR LF lines")
            << QByteArray("one\r\ntwo\r\n") << true << QList<QPoint>{} << QPoint() << qint64(0);
        QTest::addRow("no CR at all")
            << QByteArray("one\ntwo\n") << false << QList<QPoint>{{4, 1}} << QPoint() << qint64(0);
        QTest::addRow("first bare LF of each line")
            << QByteArray("a\r\nbc\nd\ne\r\n\nf") << true << QList<QPoint>{{3, 2}, {1, 3}}
            << QPoint() << qint64(0);
        QTest::addRow("bare LF past column 72")
            << QByteArray(80, 'x') + "\nmore\r\n"
            << true << QList<QPoint>{{81, 1}} << QPoint() << qint64(0);
        QTest::addRow("0x1A with bytes after it")
            << QByteArray("one\r\ntw\x1Ao") << true << QList<QPoint>{} << QPoint(3, 2) << qint64(0);
        QTest::addRow("0x1A as the last byte")
            << QByteArray("one\r\n\x1A") << true << QList<QPoint>{} << QPoint() << qint64(0);
        QTest::addRow("exactly 100 lines")
            << hundred << true << QList<QPoint>{} << QPoint() << qint64(0);
        QTest::addRow("lines past the 100th")
            << hundred + "\r\nlast" << true << QList<QPoint>{} << QPoint() << qint64(2);
        QTest::addRow("lines past the 100th up to a 0x1A")
            << hundred + "a\r\nb\x1A\r\nc\r\n"
            << true << QList<QPoint>{} << QPoint(2, 102) << qint64(2);
        QTest::addRow("empty lines past the 100th, each CR one")
            << hundred + "\r\r\n\r\n\n"
            << true << QList<QPoint>{} << QPoint() << qint64(4);
        QTest::addRow("LF of a CR LF split between reads")
            << crEndsChunk + "\n"
            << true << QList<QPoint>{} << QPoint() << qint64(1);
        QTest::addRow("line after a CR LF split between reads")
            << crEndsChunk + "\nz" << true << QList<QPoint>{} << QPoint() << qint64(2);
        QTest::addRow("0x1A after a CR LF split between reads")
            << crEndsChunk + "\nzz\x1A!" << true << QList<QPoint>{} << QPoint(3, 102) << qint64(2);
    }
    void survey()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, hasCR);
        QFETCH(QList<QPoint>, bareLineFeeds);
        QFETCH(QPoint, endMark);
        QFETCH(qint64, linesIgnored);
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.txt");
        writeFile(path, file);
        LineFileSurvey survey;
        const LineFileReadResult surveyed = surveyLineFile(path.toStdString(), survey);
        const LineFileReadResult loaded = readLineFile(path.toStdString());
        QVERIFY(surveyed.lines == loaded.lines);
        QCOMPARE(survey.hasCR, hasCR);
        QList<QPoint> lfs;
        for (const FilePlace& place : survey.bareLineFeeds)
            lfs << QPoint(static_cast<int>(place.column), static_cast<int>(place.line));
        QCOMPARE(lfs, bareLineFeeds);
        const QPoint mark = survey.endMark ? QPoint(static_cast<int>(survey.endMark->column),
                                                    static_cast<int>(survey.endMark->line))
                                           : QPoint();
        QCOMPARE(mark, endMark);
        QCOMPARE(survey.linesIgnored, linesIgnored);
    }

    // A 0x1A at the very end of a read chunk: the survey still finds out
    // whether the file goes on after it.
    void surveyEndMarkAtChunkEnd()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.txt");
        const QByteArray head = QByteArray(64 * 1024 - 1, 'x') + '\x1A';
        for (const QByteArray& tail : {QByteArray(), QByteArray("more")}) {
            writeFile(path, head + tail);
            LineFileSurvey survey;
            surveyLineFile(path.toStdString(), survey);
            QCOMPARE(survey.endMark.has_value(), !tail.isEmpty());
            if (survey.endMark)
                QCOMPARE(survey.endMark->column, 64LL * 1024);
        }
    }

    void openAndReadErrors()
    {
        QTemporaryDir dir;
        const LineFileReadResult missing = readLineFile(dir.filePath("missing.txt").toStdString());
        QCOMPARE(missing.openError, ENOENT);
        QVERIFY(missing.lines.empty());

        const LineFileReadResult directory = readLineFile(dir.path().toStdString());
        QCOMPARE(directory.openError, EISDIR);
        QVERIFY(directory.lines.empty());
    }

    // Only a regular file is read. A FIFO nobody writes to is refused at
    // once: should the read wait anyway, a writer comes after a while and
    // the read returns its line, so the test fails rather than hangs. The
    // device is a null device: a read of it would end at once, with no lines.
    void readRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("FIFO") << "fifo";
        QTest::addRow("socket") << "socket";
        QTest::addRow("character device") << "device";
        QTest::addRow("link to a FIFO") << "link";
    }
    void readRefusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.txt");
        QString path = fifo;
        int socketFd = -1;
        if (kind == "fifo" || kind == "link") {
            QVERIFY(::mkfifo(local(fifo), 0600) == 0);
            if (kind == "link") {
                path = dir.filePath("link.txt");
                QVERIFY(::symlink(QFile::encodeName(fifo).constData(),
                                  QFile::encodeName(path).constData()) == 0);
            }
        } else if (kind == "socket") {
            path = dir.filePath("socket.txt");
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            QVERIFY(name.size() < qsizetype(sizeof(address.sun_path)));
            std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
            QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        } else {
            path = dir.filePath("null.txt");
            if (::mknod(local(path), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        }
        const QByteArray fifoName = QFile::encodeName(fifo);
        std::atomic<bool> done = false;
        std::thread rescuer([&] {
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int fd = done ? -1 : ::open(fifoName.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, "late\r", 5);
                ::close(fd);
            }
        });
        const LineFileReadResult result = readLineFile(path.toStdString());
        done = true;
        rescuer.join();
        if (socketFd >= 0)
            ::close(socketFd);
        QCOMPARE(result.openError, ENOTSUP);
        QCOMPARE(result.readError, 0);
        QVERIFY(result.lines.empty());
    }

    void saveThenLoadGivesTheSameLines()
    {
        LineTable table;
        std::string all;
        for (int c = 0; c < 256; ++c)
            if (c != 0x0D && c != 0x1A) // the two bytes that structure the file
                all.push_back(static_cast<char>(c));
        for (int n = 1; n <= 3; ++n)
            table.setLine(n, TextLine::fromText(all.substr(static_cast<std::size_t>(n - 1) * 72)));
        table.setLine(7, TextLine::fromText(std::string(71, ' ') + "$"));
        QTemporaryDir dir;
        const std::string path = dir.filePath("set.txt").toStdString();
        QVERIFY(writeLineFile(path, table, 7).ok());
        const LineFileReadResult back = readLineFile(path);
        QCOMPARE(back.lines.size(), std::size_t(7));
        for (int n = 1; n <= 7; ++n)
            QCOMPARE(back.lines[static_cast<std::size_t>(n - 1)], table.line(n));
    }

    void saveReplacesAtomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("set.txt");
        writeFile(path, "old content\r\n");
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0640) == 0);
        QVERIFY(QFile::link(path, dir.filePath("link.txt")));

        LineTable table;
        table.setLine(1, TextLine::fromText("new"));
        QVERIFY(writeLineFile(dir.filePath("link.txt").toStdString(), table, 1).ok());
        QCOMPARE(readAll(path), padded("new") + "/  (1)\r\n");
        QVERIFY(QFileInfo(dir.filePath("link.txt")).isSymLink());
        struct stat st {};
        QVERIFY(::stat(path.toLocal8Bit().constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(entriesOf(dir.path()).size(), 2);
    }

    void saveErrorsKeepTheOldFile()
    {
        QTemporaryDir dir;
        LineTable table;
        table.setLine(1, TextLine::fromText("new"));

        const AtomicWriteResult noDir =
            writeLineFile(dir.filePath("no/such/dir.txt").toStdString(), table, 1);
        QCOMPARE(noDir.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(noDir.error, ENOENT);

        const AtomicWriteResult onDir = writeLineFile(dir.path().toStdString(), table, 1);
        QCOMPARE(onDir.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(onDir.error, EISDIR);

        // A write that fails half-way (here: the file size limit, as a full
        // disk would) leaves the old file whole and no temporary behind.
        const QString path = dir.filePath("set.txt");
        writeFile(path, "old content\r\n");
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 100;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const AtomicWriteResult full = writeLineFile(path.toStdString(), table, 5);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(full.stage, AtomicWriteResult::Stage::Write);
        QCOMPARE(full.error, EFBIG);
        QCOMPARE(readAll(path), QByteArray("old content\r\n"));
        QCOMPARE(entriesOf(dir.path()), QStringList{"set.txt"});
    }

    void readOnlyFileIsNotReplaced()
    {
        QTemporaryDir dir;
        openTo(dir.path(), 0777);
        const QString path = dir.filePath("ro.txt");
        writeFile(path, "keep\r\n");
        QVERIFY(::chmod(local(path), 0444) == 0);
        const AtomicWriteResult r = asNobody([&] { return writeTo(path, "new"); });
        QCOMPARE(r.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(r.error, EACCES);
        QCOMPARE(readAll(path), QByteArray("keep\r\n"));
        QCOMPARE(entriesOf(dir.path()), QStringList{"ro.txt"});
    }

    // A device or FIFO is written as a shell redirect writes it, and stays
    // what it was.
    void specialFilesAreWrittenDirectly()
    {
        QTemporaryDir dir;
        openTo(dir.path(), 0755);
        const QString fifo = dir.filePath("fifo");
        QVERIFY(::mkfifo(local(fifo), 0600) == 0);
        QByteArray received;
        std::thread reader([&] { received = readAll(fifo); });
        const AtomicWriteResult toFifo = writeTo(fifo, "through the pipe");
        reader.join();
        QVERIFY(toFifo.ok());
        QCOMPARE(received, QByteArray("through the pipe"));
        QVERIFY(S_ISFIFO(statOf(fifo).st_mode));

        const QString device = dir.filePath("null");
        if (::mknod(local(device), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        QVERIFY(::chmod(local(device), 0666) == 0); // past the umask
        QVERIFY(writeTo(device, "discarded").ok());
        QVERIFY(asNobody([&] { return writeTo(device, "discarded"); }).ok());
        const struct stat st = statOf(device);
        QVERIFY(S_ISCHR(st.st_mode));
        QCOMPARE(st.st_rdev, ::makedev(1, 3));
        QCOMPARE(entriesOf(dir.path()), (QStringList{"fifo", "null"}));
    }

    // The line-file save refuses them: a line file is something to load
    // again, and a FIFO without a reader would never return.
    void saveRefusesSpecialFiles()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo");
        QVERIFY(::mkfifo(local(fifo), 0600) == 0);
        // A reader that never blocks: a save that opened the FIFO anyway
        // would leave bytes in it rather than hang the test.
        const int readEnd = ::open(local(fifo), O_RDONLY | O_NONBLOCK);
        QVERIFY(readEnd >= 0);
        LineTable table;
        table.setLine(1, TextLine::fromText("x"));
        const AtomicWriteResult r = writeLineFile(fifo.toStdString(), table, 1);
        char byte = 0;
        const ssize_t got = ::read(readEnd, &byte, 1);
        ::close(readEnd);
        QCOMPARE(r.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(r.error, ENOTSUP);
        QCOMPARE(got, ssize_t(0));
        QVERIFY(S_ISFIFO(statOf(fifo).st_mode));
    }

    // Hard links, the owner and the group survive a save: the file is
    // written in place when a new file could not keep them.
    void linksOwnerAndGroupStay_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<gid_t>("group");
        QTest::addColumn<bool>("writerIsNobody");
        QTest::addColumn<bool>("sameInode");
        QTest::addRow("hard link") << true << uid_t(0) << gid_t(0) << false << true;
        QTest::addRow("root saves a user's file")
            << false << Nobody << gid_t(Nobody) << false << true;
        QTest::addRow("a user saves root's writable file")
            << false << uid_t(0) << gid_t(0) << true << true;
        QTest::addRow("own file, group the user is not in")
            << false << Nobody << gid_t(0) << true << true;
        // Root may give the new file any group: the safe replacement stays.
        QTest::addRow("own file, other group")
            << false << uid_t(0) << gid_t(Nobody) << false << false;
    }
    void linksOwnerAndGroupStay()
    {
        QFETCH(bool, hardLink);
        QFETCH(uid_t, owner);
        QFETCH(gid_t, group);
        QFETCH(bool, writerIsNobody);
        QFETCH(bool, sameInode);
        if (::geteuid() != 0)
            QSKIP("setting up files of other users needs root");
        QTemporaryDir dir;
        openTo(dir.path(), 0777);
        const QString path = dir.filePath("set.txt");
        writeFile(path, "old contents, longer than the new\r\n");
        QVERIFY(::chmod(local(path), 0666) == 0);
        QVERIFY(::chown(local(path), owner, group) == 0);
        if (hardLink)
            QVERIFY(::link(local(path), local(dir.filePath("other.txt"))) == 0);
        const struct stat before = statOf(path);

        const AtomicWriteResult r =
            writerIsNobody ? asNobody([&] { return writeTo(path, "new"); }) : writeTo(path, "new");
        QVERIFY(r.ok());
        QCOMPARE(readAll(path), QByteArray("new"));
        const struct stat after = statOf(path);
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, group);
        QCOMPARE(after.st_mode & 07777, mode_t(0666));
        QCOMPARE(after.st_ino == before.st_ino, sameInode);
        if (hardLink) {
            QCOMPARE(readAll(dir.filePath("other.txt")), QByteArray("new"));
            QCOMPARE(after.st_nlink, nlink_t(2));
        }
        QCOMPARE(entriesOf(dir.path()).size(), hardLink ? 2 : 1);
    }

    // Any name the file system takes can be saved: the temporary name
    // beside it stays short.
    void longNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addRow("255 bytes") << QByteArray(251, 'n') + ".txt";
        QTest::addRow("254 bytes of two-byte characters")
            << QByteArray("\xC3\xA4").repeated(125) + ".txt";
    }
    void longNames()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        QVERIFY(writeFileAtomically(path.toStdString(), "first").ok());
        QVERIFY(writeFileAtomically(path.toStdString(), "second").ok());
        QCOMPARE(readAll(QFile::decodeName(path)), QByteArray("second"));
        QCOMPARE(entriesOf(dir.path()).size(), 1);
        const AtomicWriteResult tooLong = writeFileAtomically(path.toStdString() + "xx", "third");
        QCOMPARE(tooLong.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(tooLong.error, ENAMETOOLONG);
    }

    // A link whose target is missing creates the target and stays a link; a
    // target that cannot be made, or a loop, fails at the open.
    void danglingLinks()
    {
        QTemporaryDir dir;
        QVERIFY(::symlink("target.txt", local(dir.filePath("link.txt"))) == 0);
        QVERIFY(writeTo(dir.filePath("link.txt"), "made").ok());
        QVERIFY(QFileInfo(dir.filePath("link.txt")).isSymLink());
        QCOMPARE(readAll(dir.filePath("target.txt")), QByteArray("made"));

        QVERIFY(::symlink("missing/target.txt", local(dir.filePath("nowhere.txt"))) == 0);
        const AtomicWriteResult nowhere = writeTo(dir.filePath("nowhere.txt"), "lost");
        QCOMPARE(nowhere.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(nowhere.error, ENOENT);

        QVERIFY(::symlink("b", local(dir.filePath("a"))) == 0);
        QVERIFY(::symlink("a", local(dir.filePath("b"))) == 0);
        const AtomicWriteResult loop = writeTo(dir.filePath("a"), "lost");
        QCOMPARE(loop.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(loop.error, ELOOP);
        QCOMPARE(entriesOf(dir.path()),
                 (QStringList{"a", "b", "link.txt", "nowhere.txt", "target.txt"}));
    }

    // Two writers at once on a file written in place: each write is whole,
    // so the file always holds one of the two contents, never the head of
    // one and the length of the other.
    void writersInPlaceTakeTurns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("set.txt");
        writeFile(path, "old\r\n");
        QVERIFY(::link(local(path), local(dir.filePath("other.txt"))) == 0);
        const std::string name = QFile::encodeName(path).toStdString();
        const std::string shortText(96, 's');
        const std::string longText(1020, 'L');
        for (int round = 0; round < 300; ++round) {
            std::atomic<int> ready = 0;
            AtomicWriteResult results[2];
            const auto writer = [&](int k, const std::string& text) {
                ++ready;
                while (ready < 2) {
                }
                results[k] = writeFileAtomically(name, text);
            };
            std::thread a(writer, 0, std::cref(shortText));
            std::thread b(writer, 1, std::cref(longText));
            a.join();
            b.join();
            QVERIFY(results[0].ok() && results[1].ok());
            const QByteArray now = readAll(path);
            QVERIFY2(now == qbytes(shortText) || now == qbytes(longText),
                     qPrintable(QStringLiteral("round %1: %2 bytes, starting %3")
                                    .arg(round)
                                    .arg(now.size())
                                    .arg(QString::fromLatin1(now.left(8).toHex()))));
        }
    }

    // A full disk: a file of our own is replaced or left whole; a file
    // written in place keeps its old contents when the new ones need more
    // room than there is, and takes shorter ones. On a small tmpfs of the
    // test's own.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<int>("newLines");
        QTest::addColumn<bool>("fits");
        QTest::addRow("in place, longer") << true << 100 << false;
        QTest::addRow("in place, shorter") << true << 10 << true;
        QTest::addRow("replaced, longer") << false << 100 << false;
    }
    void fullDisk()
    {
        QFETCH(bool, hardLink);
        QFETCH(int, newLines);
        QFETCH(bool, fits);
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir dir;
        const QByteArray mountPoint = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + strerror(errno)));
        const struct Unmount {
            const QByteArray& at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mountPoint};

        const auto lines = [](int count) {
            LineTable table;
            for (int k = 1; k <= count; ++k)
                table.setLine(k, TextLine::fromText("line " + std::to_string(k)));
            return formatLineFile(table, count);
        };
        const QString path = dir.filePath("set.txt");
        const QByteArray old = qbytes(lines(50));
        writeFile(path, old);
        if (hardLink)
            QVERIFY(::link(local(path), local(dir.filePath("other.txt"))) == 0);
        // Fill what is left, to the last byte.
        {
            const int fd = ::open(local(dir.filePath("filler")), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            const QByteArray block(4096, 'f');
            while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
            }
            while (::write(fd, block.constData(), 1) > 0) {
            }
            QCOMPARE(errno, ENOSPC);
            ::close(fd);
        }

        const std::string fresh = lines(newLines);
        const AtomicWriteResult r = writeTo(path, fresh);
        if (fits) {
            QVERIFY(r.ok());
            QCOMPARE(readAll(path), qbytes(fresh));
        } else {
            QCOMPARE(r.stage, AtomicWriteResult::Stage::Write);
            QCOMPARE(r.error, ENOSPC);
            QVERIFY(!r.damaged);
            QCOMPARE(readAll(path), old);
        }
        QCOMPARE(entriesOf(dir.path()).size(), hardLink ? 3 : 2);
    }

    // The name is written as it was looked at: a symbolic link put in place
    // of a file written in place is not followed by that write. The
    // victim's own inode stays as it was, since any write through the
    // link replaces it rather than writing into it.
    void linkSwappedInIsNotFollowed()
    {
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.filePath("set.txt"));
        const QByteArray other = QFile::encodeName(dir.filePath("other.txt"));
        const QByteArray victim = QFile::encodeName(dir.filePath("victim.txt"));
        const QByteArray spare = QFile::encodeName(dir.filePath("spare"));
        writeFile(QFile::decodeName(victim), "victim\r\n");
        const int victimFd = ::open(victim.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(victimFd >= 0);
        writeFile(QFile::decodeName(other), "old\r\n");
        QVERIFY(::link(other.constData(), name.constData()) == 0);

        std::atomic<bool> done = false;
        std::thread swapper([&] {
            while (!done) {
                ::unlink(spare.constData());
                if (::symlink(victim.constData(), spare.constData()) == 0)
                    ::rename(spare.constData(), name.constData());
                if (::link(other.constData(), spare.constData()) == 0)
                    ::rename(spare.constData(), name.constData());
            }
        });
        int written = 0;
        QList<int> unexpected; // errors other than "it kept changing"
        for (int i = 0; i < 800; ++i) {
            const AtomicWriteResult r = writeFileAtomically(name.toStdString(), "new");
            if (r.ok())
                ++written;
            else if (r.error != EAGAIN)
                unexpected << r.error;
        }
        done = true;
        swapper.join();
        char head[16] = {};
        const ssize_t n = ::pread(victimFd, head, sizeof head, 0);
        ::close(victimFd);
        QCOMPARE(QByteArray(head, int(n)), QByteArray("victim\r\n"));
        QCOMPARE(unexpected, QList<int>{});
        QVERIFY(written > 0);
    }

    // A path of 4,095 bytes, the longest the system takes, with a short
    // name at its end: the temporary name beside it would be longer.
    void longestPath()
    {
        QTemporaryDir dir;
        QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray name = "set.txt";
        constexpr int Longest = PATH_MAX - 1;
        while (folder.size() + 1 + 255 + 1 + name.size() < Longest) {
            folder += '/' + QByteArray(255, 'd');
            QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        }
        folder += '/' + QByteArray(Longest - folder.size() - 2 - name.size(), 'e');
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const std::string path = (folder + '/' + name).toStdString();
        QCOMPARE(int(path.size()), Longest);

        QVERIFY(writeFileAtomically(path, "first").ok());
        QVERIFY(writeFileAtomically(path, "second").ok());
        QCOMPARE(readAll(QFile::decodeName(QByteArray::fromStdString(path))), QByteArray("second"));
        QCOMPARE(entriesOf(QFile::decodeName(folder)), QStringList{"set.txt"});
    }

    // Making a file leaves the process umask alone (other threads make
    // files meanwhile) and still obeys it. In a child process in which the
    // umask call is fatal.
    void umaskIsNeverChanged()
    {
#if defined(__x86_64__)
        constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
        QSKIP("no seccomp filter for this architecture");
        constexpr std::uint32_t Arch = 0;
#endif
        QTemporaryDir dir;
        const std::string fresh = QFile::encodeName(dir.filePath("new.txt")).toStdString();
        const std::string kept = QFile::encodeName(dir.filePath("kept.txt")).toStdString();
        writeFile(dir.filePath("kept.txt"), "old");
        QVERIFY(::chmod(kept.c_str(), 0604) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(027);
            sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                ::_exit(3);
            const bool ok = writeFileAtomically(fresh, "new").ok() &&
                            writeFileAtomically(kept, "replaced").ok();
            ::_exit(ok ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(!WIFSIGNALED(status),
                 qPrintable(QStringLiteral("killed by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(statOf(dir.filePath("new.txt")).st_mode & 07777, mode_t(0640));
        QCOMPARE(statOf(dir.filePath("kept.txt")).st_mode & 07777, mode_t(0604));
        QCOMPARE(readAll(dir.filePath("kept.txt")), QByteArray("replaced"));
    }

    // In a folder where no temporary file can be made, a writable file is
    // written in place; a failure there is still a failure, and a new file
    // cannot be made at all.
    void folderWithoutRoomForATemporaryFile()
    {
        QTemporaryDir dir;
        const ClosedFolder closed(dir.path());
        const QString path = dir.filePath("set.txt");
        writeFile(path, "old contents\r\n");
        QVERIFY(::chmod(local(path), 0666) == 0);

        QVERIFY(asNobody([&] { return writeTo(path, "new"); }).ok());
        QCOMPARE(readAll(path), QByteArray("new"));

        const AtomicWriteResult full = asNobody([&] {
            struct rlimit small {
                2, 2
            };
            std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &small);
            return writeTo(path, "too long");
        });
        QCOMPARE(full.stage, AtomicWriteResult::Stage::Write);
        QCOMPARE(full.error, EFBIG);
        // The two bytes that the limit let through are put back.
        QVERIFY(!full.damaged);
        QCOMPARE(readAll(path), QByteArray("new"));

        const AtomicWriteResult fresh =
            asNobody([&] { return writeTo(dir.filePath("new.txt"), "x"); });
        QCOMPARE(fresh.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(fresh.error, EACCES);
        QCOMPARE(entriesOf(dir.path()), QStringList{"set.txt"});
    }
};

QTEST_GUILESS_MAIN(TestLineFile)
#include "tst_linefile.moc"
