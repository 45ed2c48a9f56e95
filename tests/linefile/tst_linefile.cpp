#include "linefile/LineFile.h"
#include "lines/LineEditor.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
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
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TstLineFile : public QObject {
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
        QCOMPARE(qbytes(FormatLineFile(table, 5)), expected);
        QCOMPARE(qbytes(FormatLineFile(table, 0)), QByteArray());

        table.setLine(100, TextLine::fromText(std::string(71, ' ') + "$"));
        const QByteArray all = qbytes(FormatLineFile(table, 100));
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
        const LineFileReadResult result = ReadLineFile(path.toStdString());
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
        const LineFileReadResult result = ReadLineFile(path.toStdString());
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
        const LineFileReadResult result = ReadLineFile(path.toStdString());
        QCOMPARE(result.readError, 0);
        QCOMPARE(result.lines.size(), std::size_t(1));
        QCOMPARE(qbytes(result.lines[0].text()), QByteArray("start") + QByteArray(67, '\0'));
    }

    void openAndReadErrors()
    {
        QTemporaryDir dir;
        const LineFileReadResult missing = ReadLineFile(dir.filePath("missing.txt").toStdString());
        QCOMPARE(missing.openError, ENOENT);
        QVERIFY(missing.lines.empty());

        const LineFileReadResult directory = ReadLineFile(dir.path().toStdString());
        QVERIFY(directory.openError != 0 || directory.readError == EISDIR);
        QVERIFY(directory.lines.empty());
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
        QVERIFY(WriteLineFile(path, table, 7).ok());
        const LineFileReadResult back = ReadLineFile(path);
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
        QVERIFY(WriteLineFile(dir.filePath("link.txt").toStdString(), table, 1).ok());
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
            WriteLineFile(dir.filePath("no/such/dir.txt").toStdString(), table, 1);
        QCOMPARE(noDir.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(noDir.error, ENOENT);

        const AtomicWriteResult onDir = WriteLineFile(dir.path().toStdString(), table, 1);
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
        const AtomicWriteResult full = WriteLineFile(path.toStdString(), table, 5);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(full.stage, AtomicWriteResult::Stage::Write);
        QCOMPARE(full.error, EFBIG);
        QCOMPARE(readAll(path), QByteArray("old content\r\n"));
        QCOMPARE(entriesOf(dir.path()), QStringList{"set.txt"});
    }

    void readOnlyFileIsNotReplaced()
    {
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.txt");
        writeFile(path, "keep\r\n");
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0444) == 0);
        LineTable table;
        const AtomicWriteResult r = WriteLineFile(path.toStdString(), table, 1);
        QCOMPARE(r.stage, AtomicWriteResult::Stage::Open);
        QCOMPARE(r.error, EACCES);
        QCOMPARE(readAll(path), QByteArray("keep\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstLineFile)
#include "tst_linefile.moc"
