#include "TestRunners.h"

#include "FakePortMemory.h"
#include "RecordingPrompts.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/Korvanp.h"
#include "ui/LocalFileNames.h"

#include "KilledAtCall.h"
#include "SimulatedMidiSystem.h"
#include "linefile/AtomicFile.h"
#include "lines/TextLine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using korvan::TextLine;
using korvan::ui::TForm01;
using Box = RecordingPrompts::Box;

namespace {

// A shown window over recorded prompts, with a folder for its files.
struct Window {
    Window()
    {
        midi.ports = {{.name = "Test Out"}};
        form = std::make_unique<TForm01>(prompts, midi, portMemory, messageWindows);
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
    // A load here goes on over lines that were not saved ("No").
    void load()
    {
        prompts.questionAnswers = {korvan::Answer::No};
        form->findChild<QPushButton*>("Button1")->click();
    }
    void save() { form->findChild<QPushButton*>("B_SaveTextFile")->click(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    RecordingPrompts prompts;
    korvan::SimulatedMidiSystem midi;
    FakePortMemory portMemory;
    korvan::QtMessageWindows messageWindows;
    std::unique_ptr<TForm01> form;
    QTemporaryDir dir;
};

// One line as the file holds it: the text padded or cut to 72 columns, then the line number as a
// trailer, then CR LF. record("Pan", 2) is "Pan", 69 blanks, "/  (2)" and the line end, 80 bytes
// in total.
QByteArray record(const QByteArray& columns, int number)
{
    return columns.leftJustified(72, ' ', true) + "/  (" + QByteArray::number(number) + ")\r\n";
}

// Returns nothing because QVERIFY and QCOMPARE leave the function with a bare return. A failure
// here is recorded but ends just this helper, not the test that called it. The file is closed, and
// so written out, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The marker keeps a file that is missing apart from one that is empty, which matters where a test
// expects zero bytes.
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

    // The last line of the file becomes the active one and decides the view: here it is a hex
    // line, so the check box is set and the hex field filled.
    void loadShowsTheLastLineRead()
    {
        Window w;
        // The third record is 71 blanks and a "$", so the hex marker sits in column 72; replacing
        // the first five blanks by five characters leaves it there.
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

    // Byte 0x1A ends the text, so a file that starts with it has no lines whatever follows. The
    // load still clears the old table, and the active line is 1 even though the count is 0.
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
        QTest::addRow("missing file")
            << "no %2 such.txt" << int(Box::Warning)
            << "%1: Error 2 opening text file for reading \nNo such file or directory";
        QTest::addRow("a folder") << "." << int(Box::Warning)
                                  << "%1: Error 21 opening text file for reading \nIs a directory";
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
            // The unsaved-changes question and the dialog alone.
            QCOMPARE(w.prompts.shown.size(), 2);
            QCOMPARE(w.prompts.shown.at(1).box, Box::OpenFile);
        } else {
            QCOMPARE(w.prompts.texts(Box(box)), QStringList{message.arg(w.prompts.openAnswer)});
        }
    }

    // A name without an extension gets the default one; on this disk, which
    // tells cases apart, a file that differs only in the case of the
    // extension is the file meant.
    void openFindsTheExtensionInAnyCase_data()
    {
        QTest::addColumn<QString>("onDisk"); // empty: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened"); // empty: the load fails
        QTest::addRow("lower-case extension") << "f40.txt"
                                              << "f40"
                                              << "f40.txt";
        QTest::addRow("mixed-case extension") << "f40.Txt"
                                              << "f40"
                                              << "f40.Txt";
        QTest::addRow("the extension as given") << "f40.TXT"
                                                << "f40"
                                                << "f40.TXT";
        QTest::addRow("typed with the extension") << "f40.txt"
                                                  << "f40.TXT"
                                                  << "f40.txt";
        QTest::addRow("the base name's case counts") << "F40.txt"
                                                     << "f40"
                                                     << "";
        QTest::addRow("no such file") << ""
                                      << "f40"
                                      << "";
    }
    void openFindsTheExtensionInAnyCase()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        Window w;
        if (!onDisk.isEmpty())
            writeFile(w.dir.filePath(onDisk), record("Volume", 1) + record("Pan", 2));
        w.prompts.openAnswer = w.dir.filePath(typed);
        w.load();
        if (opened.isEmpty()) {
            QCOMPARE(
                w.prompts.texts(Box::Warning),
                QStringList{w.path("f40.TXT") +
                            ": Error 2 opening text file for reading \nNo such file or directory"});
            QCOMPARE(w.lines().LineCount(), 0);
        } else {
            QVERIFY(w.prompts.texts(Box::Warning).isEmpty());
            QCOMPARE(w.lines().LineCount(), 2);
            QCOMPARE(w.line(2), korvan::PadTo("Pan", 72));
            // The dialog offers the file opened next time.
            w.prompts.openAnswer.clear();
            w.load();
            QCOMPARE(w.prompts.lastRequest.fileName, w.dir.filePath(opened));
        }
    }

    // The typed b2 resolves to the existing b2.txt, and both the question and the write go to that
    // name. The folder listing would show a b2.TXT created beside it.
    void saveOverAFileWithTheExtensionInAnotherCase()
    {
        Window w;
        writeFile(w.path("b2.txt"), "old\r\n");
        w.field("Lbl1")->setText("new"); // stored by the save
        w.prompts.saveAnswer = w.path("b2");
        w.save();
        QCOMPARE(w.prompts.texts(Box::Overwrite), QStringList{w.path("b2.txt")});
        QCOMPARE(readFile(w.path("b2.txt")), record("new", 1));
        QCOMPARE(w.prompts.texts(Box::Information),
                 QStringList{QStringLiteral("1 line(s) saved to ") + w.path("b2.txt")});
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"b2.txt"});
    }

    // "No" goes back to the dialog, which offers the name asked about; a
    // cancel there writes nothing.
    void saveNotToOverwrite()
    {
        Window w;
        writeFile(w.path("b2.txt"), "old\r\n");
        w.field("Lbl1")->setText("new"); // stored by the save
        // Answers are taken in order: the first dialog gives a name, the overwrite question gets
        // No, and the second dialog is cancelled by the null name.
        w.prompts.saveAnswers = {w.path("b2"), QString()};
        w.prompts.overwriteAnswers = {false};
        w.save();
        QCOMPARE(w.prompts.texts(Box::SaveFile).size(), 2);
        QCOMPARE(w.prompts.lastRequest.fileName, w.path("b2.txt"));
        QCOMPARE(readFile(w.path("b2.txt")), QByteArray("old\r\n"));
        QVERIFY(w.prompts.texts(Box::Information).isEmpty());
        QCOMPARE(w.lines().LineCount(), 0);
    }

    void saveANewNameGetsTheExtensionAsGiven()
    {
        Window w;
        w.field("Lbl1")->setText("new"); // stored by the save
        w.prompts.saveAnswer = w.path("b3");
        w.save();
        QVERIFY(w.prompts.texts(Box::Overwrite).isEmpty());
        QCOMPARE(readFile(w.path("b3.TXT")), record("new", 1));
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"b3.TXT"});
        QCOMPARE(w.prompts.texts(Box::Information),
                 QStringList{QStringLiteral("1 line(s) saved to ") + w.path("b3.TXT")});
    }

    // A FIFO nobody writes to is refused at once, not waited on. Should the
    // load wait anyway, a writer comes after a while: the load then reads a
    // line instead of failing, and the test fails rather than hangs.
    void loadRefusesAFifoAtOnce()
    {
        Window w;
        w.setLine(2, "keep me");
        const QString fifo = w.path("pipe.txt");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        std::atomic<bool> done = false;
        std::thread rescuer([&] {
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done)
                return;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)!::write(fd, "late\r", 5);
                ::close(fd);
            }
        });
        w.prompts.openAnswer = fifo;
        w.load();
        done = true;
        rescuer.join();
        QCOMPARE(w.prompts.texts(Box::Warning),
                 QStringList{fifo + ": Error " + QString::number(ENOTSUP) +
                             " opening text file for reading \nOperation not supported"});
        QCOMPARE(w.line(2), korvan::PadTo("keep me", 72));
        QCOMPARE(w.lines().LineCount(), 0);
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

    // The store does not depend on the dialog's answer: after a cancel the typed text is in the
    // table, while the file and the name offered stay as the first save left them.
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
        // Lbl1 and Lbl2 take seven columns each, so the text of Lbl3 starts at offset 14.
        QCOMPARE(w.line(1).substr(14, 5), std::string("typed"));
        QCOMPARE(readFile(w.path("set.txt")), saved);
        QCOMPARE(w.prompts.texts(Box::Information).size(), 1);
    }

    // A save to a file with a second link that another program keeps
    // locked returns within a few seconds with the warning that says so.
    void saveToALockedFile()
    {
        Window w;
        w.setLine(1, "x");
        writeFile(w.path("set.txt"), "old\r\n");
        QVERIFY(::link(QFile::encodeName(w.path("set.txt")).constData(),
                       QFile::encodeName(w.path("other.txt")).constData()) == 0);
        const int holder = ::open(QFile::encodeName(w.path("set.txt")).constData(), O_RDONLY);
        QVERIFY(::flock(holder, LOCK_EX) == 0);
        w.prompts.saveAnswer = w.path("set.txt");
        w.save();
        ::close(holder);
        QCOMPARE(w.prompts.texts(Box::Warning),
                 QStringList{w.prompts.saveAnswer + ": Error " + QString::number(EWOULDBLOCK) +
                             " opening text file for writing \nanother program holds the file "
                             "locked"});
        QCOMPARE(readFile(w.path("set.txt")), QByteArray("old\r\n"));
    }

    // A file that a save killed after its new bytes left mixed is loaded as
    // it is, for the user to look at; the warning says when the save was
    // cut off and names the kept copy of the old contents.
    void loadOfADamagedFile()
    {
        if (!korvan::test::canKillAtCall())
            QSKIP("no system-call filter on this machine");
        Window w;
        std::string old;
        for (int k = 1; k <= 60; ++k)
            old += korvan::TextLine::fromText("old " + std::to_string(k)).toString() + "/  (" +
                   std::to_string(k) + ")\r\n";
        writeFile(w.path("set.txt"), QByteArray::fromStdString(old));
        const QByteArray file = QFile::encodeName(w.path("set.txt"));
        QVERIFY(::link(file.constData(), QFile::encodeName(w.path("other.txt")).constData()) == 0);
        const QByteArray cache = QFile::encodeName(w.path("cache"));
        const int status = korvan::test::killedAtCall(SYS_ftruncate, [&] {
            ::setenv("XDG_CACHE_HOME", cache.constData(), 1);
            korvan::writeFileAtomically(file.constData(), "new 1\r\nnew 2\r\n");
        });
        QVERIFY2(korvan::test::wasKilledAtCall(status), QByteArray::number(status));
        const QStringList copies =
            QDir(w.path("cache/korvan/kept-copies")).entryList({"*set.txt.??????"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = w.path("cache/korvan/kept-copies/") + copies[0];
        struct stat st {};
        QVERIFY(::stat(file.constData(), &st) == 0);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&st.st_mtime));

        w.setLine(1, "kept");
        w.prompts.openAnswer = w.path("set.txt");
        qputenv("XDG_CACHE_HOME", cache);
        w.load();
        qunsetenv("XDG_CACHE_HOME");
        const QStringList warnings = w.prompts.texts(Box::Warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains("a save of it was cut off at " + QString(when)) &&
                     warnings[0].contains(copy) &&
                     warnings[0].contains("Its lines are loaded as the file holds them"),
                 qPrintable(warnings[0]));
        // The lines as read: the new ones, then what is left of the old.
        QCOMPARE(w.line(1).substr(0, 5), std::string("new 1"));
        QCOMPARE(w.line(2).substr(0, 5), std::string("new 2"));
        QCOMPARE(w.line(3).substr(0, 64), std::string(58, ' ') + "/  (1)");
        QCOMPARE(w.line(4).substr(0, 5), std::string("old 2"));
        QCOMPARE(readFile(copy), QByteArray::fromStdString(old));
    }

    void saveThatCannotCreateTheFile()
    {
        Window w;
        w.setLine(1, "x");
        w.lines().setLineCount(4);
        w.prompts.saveAnswer = w.dir.filePath("missing/set.txt");
        w.save();
        QCOMPARE(
            w.prompts.texts(Box::Warning),
            QStringList{w.prompts.saveAnswer +
                        ": Error 2 opening text file for writing \nNo such file or directory"});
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
        w.prompts.saveAnswer = w.path("fifo.txt");
        QVERIFY(::mkfifo(QFile::encodeName(w.prompts.saveAnswer).constData(), 0600) == 0);
        w.save();
        QCOMPARE(w.prompts.texts(Box::Warning),
                 QStringList{w.prompts.saveAnswer + ": Error " + QString::number(ENOTSUP) +
                             " opening text file for writing \nOperation not supported"});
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
                 QStringList{w.path("set.txt") + ": Error 27 writing text file.\nFile too large"});
        QVERIFY(w.prompts.texts(Box::Information).isEmpty());
        QCOMPARE(readFile(w.path("set.txt")), QByteArray("old\r\n"));
    }

    // Every byte but the two that structure the file comes back through
    // saving, loading and the edit fields.
    void saveAndLoadKeepEveryByte()
    {
        Window w;
        // The byte values without CR, 0x1A and the blank make 253 characters: three lines of 69
        // and one of 46. With 69 columns used, column 72, the hex marker's place, stays blank.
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

    // Typed and not saved: each way out of the window asks, Cancel keeps it
    // open with the text, No lets it close. The keys of a way are pressed
    // in the field typed into.
    void unsavedQuestionOnEveryWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addRow("close box") << "close";
        QTest::addRow("File > Exit") << "Exit1";
        QTest::addRow("Ctrl+Q") << "Ctrl+Q";
    }
    void unsavedQuestionOnEveryWayOut()
    {
        QFETCH(QString, way);
        Window w;
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QLineEdit* field = w.field("Lbl3");
        field->setFocus();
        QTest::keyClicks(field, "Pan");
        auto leave = [&] {
            if (way == "close")
                w.form->close();
            else if (way == "Exit1")
                w.action("Exit1")->trigger();
            else
                QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
        };
        w.prompts.questionAnswers = {korvan::Answer::Cancel};
        leave();
        QCOMPARE(w.prompts.texts(Box::Question), QStringList{"Save changes to the lines?"});
        QVERIFY(w.form->isVisible());
        QCOMPARE(field->text(), QStringLiteral("Pan"));

        w.prompts.questionAnswers = {korvan::Answer::No};
        leave();
        QCOMPARE(w.prompts.texts(Box::Question).size(), 2);
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.midi.openHandles(), 0u);
    }

    // The Exit button asks too; Cancel leaves the program running.
    void exitButtonAsksFirst()
    {
        Window w;
        w.field("Lbl1")->setText("Edit");
        w.prompts.questionAnswers = {korvan::Answer::Cancel};
        w.form->findChild<QPushButton*>("Button2")->click();
        QCOMPARE(w.prompts.texts(Box::Question), QStringList{"Save changes to the lines?"});
        // An end of the program, posted, would end this loop with 0.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, [&loop] { loop.exit(7); });
        QCOMPARE(loop.exec(), 7);
        QVERIFY(w.form->isVisible());
    }

    // Yes saves as the save button does, into the file loaded; when the save
    // fails or its dialog is cancelled, the window stays open.
    void yesSavesOrKeepsTheWindowOpen()
    {
        Window w;
        writeFile(w.path("set.txt"), record("Volume", 1));
        w.prompts.openAnswer = w.path("set.txt");
        w.load();
        w.field("Lbl1")->setText("Gain");
        w.prompts.questionAnswers = {korvan::Answer::Yes};
        w.form->close();
        QVERIFY(!w.form->isVisible());
        QCOMPARE(readFile(w.path("set.txt")).left(72), QByteArray("Gain").leftJustified(72));
        QCOMPARE(w.prompts.texts(Box::Information),
                 QStringList{"1 line(s) saved to " + w.path("set.txt")});

        Window fresh;
        fresh.field("Lbl1")->setText("Gain");
        fresh.prompts.questionAnswers = {korvan::Answer::Yes, korvan::Answer::Yes};
        fresh.prompts.saveAnswers = {fresh.path("no/such/folder/x"), ""};
        fresh.form->close(); // the save fails
        QVERIFY(fresh.form->isVisible());
        QCOMPARE(fresh.prompts.texts(Box::Warning).size(), 1);
        fresh.form->close(); // the dialog is cancelled
        QVERIFY(fresh.form->isVisible());
        QCOMPARE(fresh.prompts.texts(Box::SaveFile).size(), 2);
    }

    // A file named on the command line and one dropped on the window, also
    // on an entry field, load as Load does, the question first.
    void fileFromOutsideLoadsAsLoad()
    {
        Window w;
        writeFile(w.path("one.txt"), record("One", 1));
        writeFile(w.path("two.txt"), record("Two", 1) + record("Two b", 2));
        w.form->openFile(w.path("one.txt"));
        QCOMPARE(w.line(1), korvan::PadTo("One", 72));
        QVERIFY(w.prompts.texts(Box::Question).isEmpty());

        w.form->openFile(w.path("absent.txt"));
        QCOMPARE(
            w.prompts.texts(Box::Warning),
            QStringList{w.path("absent.txt") +
                        ": Error 2 opening text file for reading \nNo such file or directory"});

        w.field("Lbl1")->setText("Edited");
        w.prompts.questionAnswers = {korvan::Answer::No};
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(w.path("two.txt"))});
        data.setText(QUrl::fromLocalFile(w.path("two.txt")).toString());
        QLineEdit* target = w.field("Lbl5");
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_COMPARE(w.lines().LineCount(), 2);
        QCOMPARE(w.line(2), korvan::PadTo("Two b", 72));
        QCOMPARE(w.prompts.texts(Box::Question), QStringList{"Save changes to the lines?"});
        QVERIFY(!target->text().contains("file:"));
    }

    // A file whose name is not UTF-8 opens by its own bytes: named on the
    // command line, dropped (its URL percent-encodes them), or picked in a
    // dialog, whose Qt string has lost them (U+FFFD in their place).
    void namesThatAreNotUtf8KeepTheirBytes()
    {
        Window w;
        const QByteArray folder = QFile::encodeName(w.dir.path());
        const auto create = [](const QByteArray& name, const QByteArray& bytes) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
            ::close(fd);
        };
        const QByteArray latin1Name = folder + "/caf\xe9.txt";
        const QByteArray droppedName = folder + "/caf\xe9 dropped.txt";
        create(latin1Name, record("Cafe", 1));
        create(droppedName, record("Dropped", 1));

        w.form->openLocalFile(latin1Name.toStdString());
        QCOMPARE(w.line(1), korvan::PadTo("Cafe", 72));
        QCOMPARE(w.prompts.texts(Box::Warning), QStringList());

        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + droppedName.toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.form.get(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.form.get(), &drop);
        QTRY_COMPARE(w.line(1), korvan::PadTo("Dropped", 72));
        QCOMPARE(w.prompts.texts(Box::Warning), QStringList());

        // What a dialog gives back, as Qt reads the names.
        const QByteArray folderNotUtf8 = folder + "/d\xe9";
        QCOMPARE(::mkdir(folderNotUtf8.constData(), 0755), 0);
        create(folderNotUtf8 + "/in.txt", "");
        create(folder + "/tw\xe8.txt", "");
        create(folder + "/tw\xe9.txt", "");
        const struct {
            QByteArray name;
            QByteArray expected;
        } dialogCases[] = {
            {latin1Name, latin1Name},
            {folderNotUtf8 + "/in.txt", folderNotUtf8 + "/in.txt"},
            // UTF-8 names, and names that do not exist, as Qt spells them.
            {folder + "/caf\xc3\xa9.txt", folder + "/caf\xc3\xa9.txt"},
            {folder + "/new\xe9.txt", folder + "/new\xef\xbf\xbd.txt"},
            // Two entries that Qt reads the same: neither is guessed.
            {folder + "/tw\xe9.txt", folder + "/tw\xef\xbf\xbd.txt"},
        };
        for (const auto& c : dialogCases)
            QCOMPARE(
                QByteArray::fromStdString(korvan::ui::localFileName(QFile::decodeName(c.name))),
                c.expected);
    }
};

int runFilesTests(int argc, char** argv)
{
    TestFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
