#include "TestRunners.h"

#include "RecordingPrompts.h"
#include "ui/Korvanp.h"

#include "lines/TextLine.h"
#include "midi/SimulatedMidiSystem.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using korvan::TextLine;
using korvan::ui::TForm01;
using Box = RecordingPrompts::Box;

namespace {

// A shown window over recorded prompts, with a folder for its files.
struct Window {
    Window()
    {
        midi.ports = {{.name = "Test Out"}};
        form = std::make_unique<TForm01>(prompts, midi);
        form->show();
    }

    QLineEdit* field(const char* name) const
    {
        return form->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) const
    {
        return form->findChild<QAction*>(QString::fromLatin1(name));
    }
    korvan::LineEditor& lines() { return form->lines(); }
    void setLine(int number, std::string_view text)
    {
        lines().lineTable().setLine(number, TextLine::fromText(text));
    }
    std::string line(int number) { return lines().lineTable().line(number).toString(); }
    void goTo(int number)
    {
        lines().setCurrentLine(number);
        lines().ShowLine(number);
    }
    // The two buttons, clicked: the commands run inside the window's guard.
    void load() { form->findChild<QPushButton*>("Button1")->click(); }
    void save() { form->findChild<QPushButton*>("B_SaveTextFile")->click(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    RecordingPrompts prompts;
    korvan::SimulatedMidiSystem midi;
    std::unique_ptr<TForm01> form;
    QTemporaryDir dir;
};

QByteArray record(const QByteArray& columns, int number)
{
    return columns.leftJustified(72, ' ', true) + "/  (" + QByteArray::number(number) + ")\r\n";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenSizeHints(); }

    void loadShowsTheLastLineRead()
    {
        Window w;
        writeFile(w.path("set.txt"),
                  record("Volume Pan", 1) + record("", 2) +
                      record(QByteArray(71, ' ') + "$", 3).replace(0, 5, "F0 F7"));
        w.field("Lbl1")->setText("typed"); // not stored: the load replaces the table
        w.prompts.openAnswer = w.path("set.txt");
        w.load();

        QCOMPARE(w.prompts.lastRequest.title, QStringLiteral("Open MIDI Text File"));
        QCOMPARE(w.prompts.lastRequest.filter, QStringLiteral("Text files (*.txt)|*.TXT"));
        QCOMPARE(w.prompts.lastRequest.defaultExtension, QStringLiteral("TXT"));
        QCOMPARE(w.lines().LineCount(), 3);
        QCOMPARE(w.lines().CurrentLine(), 3);
        QCOMPARE(w.field("LblZeile")->text(), QStringLiteral("3"));
        QVERIFY(w.form->findChild<QCheckBox*>("CHex")->isChecked());
        QCOMPARE(w.field("LblHex")->text(), QStringLiteral("F0 F7"));
        QCOMPARE(w.line(1), korvan::PadTo("Volume Pan", 72));
        QVERIFY(w.lines().lineTable().line(4).isBlank());
        QVERIFY(w.prompts.texts(Box::Warning).isEmpty());

        // The menu item runs the same command and offers the name last chosen.
        w.prompts.openAnswer.clear();
        w.action("Open1")->trigger();
        QCOMPARE(w.prompts.lastRequest.fileName, w.path("set.txt"));
        QCOMPARE(w.lines().CurrentLine(), 3);
    }

    void loadOfAnEmptyFileLeavesLineOne()
    {
        Window w;
        w.setLine(7, "old");
        writeFile(w.path("empty.txt"), "\x1A"
                                       "ignored\r\n");
        w.prompts.openAnswer = w.path("empty.txt");
        w.load();
        QCOMPARE(w.lines().LineCount(), 0);
        QCOMPARE(w.lines().CurrentLine(), 1);
        QVERIFY(w.lines().lineTable().line(7).isBlank());
    }

    // Nothing that fails or is cancelled touches the table, the active line
    // or the text standing in the fields.
    void loadFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("file"); // relative to the window's folder
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("message");
        QTest::addRow("cancelled") << QString() << -1 << QString();
        QTest::addRow("missing file") << "no %2 such.txt" << int(Box::Warning)
                                      << "%1: Error 2 opening text file for reading ";
        QTest::addRow("a folder") << "." << int(Box::DefaultError)
                                  << "%1: Error 21 reading text file";
    }
    void loadFailuresChangeNothing()
    {
        QFETCH(QString, file);
        QFETCH(int, box);
        QFETCH(QString, message);
        Window w;
        w.setLine(2, "keep me");
        w.goTo(2);
        w.field("Lbl2")->setText("typed");
        w.prompts.openAnswer = file.isEmpty() ? QString() : w.dir.filePath(file);
        w.load();

        QCOMPARE(w.line(2), korvan::PadTo("keep me", 72));
        QCOMPARE(w.lines().CurrentLine(), 2);
        QCOMPARE(w.field("Lbl2")->text(), QStringLiteral("typed"));
        QCOMPARE(w.lines().LineCount(), 0);
        if (box < 0) {
            QCOMPARE(w.prompts.shown.size(), 1); // the dialog alone
        } else {
            QCOMPARE(w.prompts.texts(Box(box)), QStringList{message.arg(w.prompts.openAnswer)});
        }
    }

    void saveWritesUpToTheLastNonBlankLine()
    {
        Window w;
        w.setLine(5, "Volume");
        w.goTo(2);
        w.field("Lbl1")->setText("ab   "); // typed, stored by the save itself
        w.prompts.saveAnswer = w.path("set.txt");
        w.action("SaveAs1")->trigger();

        QCOMPARE(w.prompts.lastRequest.title, QStringLiteral("Save Text File"));
        QVERIFY(w.prompts.lastRequest.confirmOverwrite);
        QCOMPARE(w.prompts.lastRequest.defaultExtension, QStringLiteral("TXT"));
        QCOMPARE(readFile(w.path("set.txt")), record("", 1) + record("ab", 2) + record("", 3) +
                                                  record("", 4) + record("Volume", 5));
        QCOMPARE(w.prompts.texts(Box::Information),
                 QStringList{QStringLiteral("5 line(s) saved to ") + w.path("set.txt")});
        QCOMPARE(w.lines().LineCount(), 5);
        QCOMPARE(w.lines().CurrentLine(), 2);
        QCOMPARE(w.field("Lbl1")->text(), QStringLiteral("ab"));
    }

    void saveOfABlankTableWritesAnEmptyFile()
    {
        Window w;
        w.lines().setLineCount(9);
        w.prompts.saveAnswer = w.path("blank.txt");
        w.save();
        QCOMPARE(readFile(w.path("blank.txt")), QByteArray());
        QCOMPARE(w.prompts.texts(Box::Information),
                 QStringList{QStringLiteral("0 line(s) saved to ") + w.path("blank.txt")});
        QCOMPARE(w.lines().LineCount(), 0);
    }

    void cancelledSaveStoresButWritesNothing()
    {
        Window w;
        w.prompts.saveAnswer = w.path("set.txt");
        w.setLine(1, "first");
        w.save();
        const QByteArray saved = readFile(w.path("set.txt"));

        w.field("Lbl3")->setText("typed");
        w.prompts.saveAnswer.clear();
        w.save();
        QCOMPARE(w.prompts.lastRequest.fileName, w.path("set.txt"));
        QCOMPARE(w.line(1).substr(14, 5), std::string("typed"));
        QCOMPARE(readFile(w.path("set.txt")), saved);
        QCOMPARE(w.prompts.texts(Box::Information).size(), 1);
    }

    void saveThatCannotCreateTheFile()
    {
        Window w;
        w.setLine(1, "x");
        w.lines().setLineCount(4);
        w.prompts.saveAnswer = w.dir.filePath("missing/set.txt");
        w.save();
        QCOMPARE(w.prompts.texts(Box::Warning),
                 QStringList{w.prompts.saveAnswer + ": Error 2 opening text file for writing "});
        QVERIFY(w.prompts.texts(Box::Information).isEmpty());
        QCOMPARE(w.lines().LineCount(), 4);
    }

    // A FIFO or device chosen in the save dialog is refused with the open
    // failure rather than written or replaced by a regular file.
    void saveRefusesAFifo()
    {
        Window w;
        w.setLine(1, "x");
        w.lines().setLineCount(4);
        w.prompts.saveAnswer = w.path("fifo");
        QVERIFY(::mkfifo(QFile::encodeName(w.prompts.saveAnswer).constData(), 0600) == 0);
        w.save();
        QCOMPARE(w.prompts.texts(Box::Warning),
                 QStringList{w.prompts.saveAnswer + ": Error " + QString::number(ENOTSUP) +
                             " opening text file for writing "});
        QVERIFY(w.prompts.texts(Box::Information).isEmpty());
        QCOMPARE(w.lines().LineCount(), 4);
        QCOMPARE(QFileInfo(w.prompts.saveAnswer).isFile(), false);
    }

    // A write that fails part-way (a full disk; here the file size limit)
    // is reported as a failure, and the old file stays whole.
    void saveThatFailsWhileWriting()
    {
        Window w;
        for (int n = 1; n <= 10; ++n)
            w.setLine(n, "line");
        writeFile(w.path("set.txt"), "old\r\n");
        w.prompts.saveAnswer = w.path("set.txt");

        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 200;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        w.save();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(w.prompts.texts(Box::DefaultError),
                 QStringList{w.path("set.txt") + ": Error 27 writing text file"});
        QVERIFY(w.prompts.texts(Box::Information).isEmpty());
        QCOMPARE(readFile(w.path("set.txt")), QByteArray("old\r\n"));
    }

    // Every byte but the two that structure the file comes back through
    // saving, loading and the edit fields.
    void saveAndLoadKeepEveryByte()
    {
        Window w;
        std::string all;
        for (int c = 0; c < 256; ++c)
            if (c != 0x0D && c != 0x1A && c != ' ')
                all.push_back(static_cast<char>(c));
        for (int n = 1; n <= 4; ++n)
            w.setLine(n, all.substr(static_cast<std::size_t>(n - 1) * 69, 69));
        w.goTo(4);
        w.prompts.saveAnswer = w.path("bytes.txt");
        w.save();
        std::vector<std::string> before;
        for (int n = 1; n <= 4; ++n)
            before.push_back(w.line(n));

        w.lines().ClearLines();
        w.prompts.openAnswer = w.path("bytes.txt");
        w.load();
        QCOMPARE(w.lines().LineCount(), 4);
        for (int n = 1; n <= 4; ++n) {
            w.goTo(n);
            w.form->lines().JustifyLbl(); // through the fields and back
            QCOMPARE(w.line(n), before[static_cast<std::size_t>(n - 1)]);
        }
    }
};

int runFilesTests(int argc, char** argv)
{
    TestFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
