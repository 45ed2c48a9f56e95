/*
 * Opens the real message boxes and file dialogs of QtPrompts and checks what a user would see and
 * what the caller gets back. A prompt call blocks until its box closes, so each test that opens
 * one first queues a zero-delay timer. The timer fires inside the box's own event loop, copies the
 * box's properties into locals of the test and then closes it. The blocked call returns after
 * that, and the checks run on the copies. The last tests call the static text conversions directly
 * and open nothing.
 */
#include "TestRunners.h"

#include "ui/ApplicationTitle.h"
#include "ui/QtPrompts.h"

#include "form/FormPlace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using korvan::ui::QtPrompts;

namespace {

// What was read from a box while it was open. The defaults stand if no box was met: found stays
// false, and AutoText differs from the PlainText the tests expect, so a format that was not set
// shows up too.
struct SeenBox {
    bool found = false;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Runs `show`, which opens a modal box, reads the box while it is open and
// closes it with `press`, or with its first button.
SeenBox seeBox(const std::function<void()>& show,
               QMessageBox::StandardButton press = QMessageBox::NoButton)
{
    // The timer has to be queued before show() is called, because show() does not return until
    // something closes the box.
    SeenBox seen;
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Everything is copied before the click, as the box may be gone once its modal loop has
        // ended.
        seen.found = true;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // A button named by press must exist in the box, since button() gives null for one it
        // lacks. Without a name the first button is taken, which suits boxes with a single one.
        if (press != QMessageBox::NoButton)
            box->button(press)->click();
        else
            box->buttons().constFirst()->click();
    });
    show();
    return seen;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data, fills the table from it
// and runs the test once per row. QFETCH names must match the column names.
class TestQtPrompts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { quietOffscreenSizeHints(); }

    // The kind picks the call in boxKinds: 0 is information, 1 is warning, anything else is
    // defaultError.
    void boxKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addRow("information")
            << 0 << QStringLiteral("Information") << int(QMessageBox::Information);
        QTest::addRow("warning") << 1 << QStringLiteral("Warnung") << int(QMessageBox::Warning);
        QTest::addRow("default error")
            << 2 << korvan::ui::ApplicationTitle << int(QMessageBox::Critical);
    }
    void boxKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QtPrompts prompts;
        // Outside text must never be read as markup, and any character
        // comes through the UTF-8 of the interface.
        const QString shown = QStringLiteral("<b>port Ω</b> &amp; more.");
        // The text already ends in a full stop, so defaultError adds none and one expected text
        // serves all three kinds.
        const std::string text = shown.toStdString();
        const SeenBox seen = seeBox([&] {
            if (kind == 0)
                prompts.information(text);
            else if (kind == 1)
                prompts.warning(text);
            else
                prompts.defaultError(text);
        });
        QVERIFY(seen.found);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.text, shown);
        QCOMPARE(seen.buttons.size(), 1);
        // The style may put a mnemonic mark into the button text, so it is removed before
        // comparing.
        QCOMPARE(QString(seen.buttons.constFirst()).remove(u'&'), QStringLiteral("OK"));
    }

    void overwriteQuestion_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("replace");
        QTest::addRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::addRow("No") << int(QMessageBox::No) << false;
    }
    void overwriteQuestion()
    {
        QFETCH(int, press);
        QFETCH(bool, replace);
        QtPrompts prompts;
        korvan::FileDialogRequest request;
        request.title = "Save Text File";
        const QString name = QStringLiteral("/tmp/<b>b2</b>.txt");
        // Starts as the opposite of the expected answer: in the Yes row it is false, so the
        // comparison fails unless confirmOverwrite really returned true.
        bool answer = !replace;
        const SeenBox seen =
            seeBox([&] { answer = prompts.confirmOverwrite(request, name.toStdString()); },
                   QMessageBox::StandardButton(press));
        QVERIFY(seen.found);
        QCOMPARE(answer, replace);
        QCOMPARE(seen.caption, QStringLiteral("Save Text File"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.format, Qt::PlainText);
        // The name holds markup characters and must appear unchanged. No such file is created
        // here; the question is asked for the name alone.
        QCOMPARE(seen.text, name + QStringLiteral(" already exists.\nDo you want to replace it?"));
        QCOMPARE(seen.buttons.size(), 2);
    }

    // A file dialog given a file (the one last loaded or saved) opens in
    // its folder with its name, whatever the working folder.
    void fileDialogStartsAtTheFileGiven_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addRow("save") << true;
        QTest::addRow("open") << false;
    }
    void fileDialogStartsAtTheFileGiven()
    {
        QFETCH(bool, save);
        QTemporaryDir folder;
        // Creates an empty file, so the open dialog has an existing one to select. The temporary
        // QFile closes it at the end of the statement.
        QFile(folder.filePath("live.txt")).open(QIODevice::WriteOnly);
        QtPrompts prompts;
        korvan::FileDialogRequest request;
        request.title = "Save Text File";
        request.filter = "Text files (*.txt)|*.TXT";
        request.fileName = folder.filePath("live.txt").toStdString();
        QString shownFolder;
        QStringList shownFiles;
        // If no file dialog is active, both results stay empty and the comparisons below fail.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shownFolder = dialog->directory().absolutePath();
            shownFiles = dialog->selectedFiles();
            dialog->reject();
        });
        const std::string chosen =
            save ? prompts.saveFileName(request) : prompts.openFileName(request);
        // A rejected dialog must yield an empty name, not the file it started with.
        QVERIFY(chosen.empty());
        QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
        QCOMPARE(shownFiles, QStringList{folder.filePath("live.txt")});
    }

    // The unsaved-changes question: captioned with the application title,
    // Yes, No and Cancel; Y and N choose the first two, Escape is Cancel.
    void yesNoCancelQuestion_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::addRow("Y") << int(Qt::Key_Y) << int(korvan::Answer::Yes);
        QTest::addRow("N") << int(Qt::Key_N) << int(korvan::Answer::No);
        QTest::addRow("Escape") << int(Qt::Key_Escape) << int(korvan::Answer::Cancel);
        QTest::addRow("Return is Yes") << int(Qt::Key_Return) << int(korvan::Answer::Yes);
    }
    // Does not use seeBox, because the box must be answered by a key press instead of a click,
    // with a fallback for a key that does nothing.
    void yesNoCancelQuestion()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        QtPrompts prompts;
        SeenBox seen;
        bool leftOpen = false;
        QTimer::singleShot(0, [&seen, &leftOpen, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.found = true;
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.format = box->textFormat();
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            QTest::keyClick(box, Qt::Key(key));
            // A key that chose nothing would leave the box open: end it so
            // the test fails instead of hanging.
            QTimer::singleShot(1000, box, [box, &leftOpen] {
                // The timer is bound to the box, so this is not run if the box is destroyed first.
                leftOpen = true;
                box->done(-1);
            });
        });
        const korvan::Answer given = prompts.askYesNoCancel("Save changes to the lines?");
        QVERIFY(seen.found);
        // Checked before the answer, so that a key without effect is not reported as a wrong
        // answer.
        QVERIFY(!leftOpen);
        QCOMPARE(int(given), answer);
        QCOMPARE(seen.caption, korvan::ui::ApplicationTitle);
        QCOMPARE(seen.text, QStringLiteral("Save changes to the lines?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.format, Qt::PlainText);
        // Button order depends on the platform's style, so the texts are sorted. The & sorts
        // before letters, which puts Cancel last. The marks are kept here because the Y and N keys
        // work through them.
        QStringList buttons = seen.buttons;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&No", "&Yes", "Cancel"}));
    }

    // A desktop draws the caption in a bold title font beside the window's
    // buttons: each box is wide enough for its caption there, whatever its
    // text, and stays centred over the window.
    void boxesAreWideEnoughForTheirCaption_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("question") << 0;
        QTest::addRow("default error") << 1;
        QTest::addRow("information") << 2;
    }
    void boxesAreWideEnoughForTheirCaption()
    {
        QFETCH(int, kind);
        QWidget window;
        window.setGeometry(40, 60, 792, 471);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtPrompts prompts;
        // Gives the box the window it is to be centred over.
        prompts.setParentWindow(&window);
        QString caption;
        QRect box;
        int needed = 0;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            if (!QTest::qWaitForWindowExposed(shown))
                return;
            // Lets pending layout and move events take effect before the geometry is read.
            QApplication::processEvents();
            caption = shown->windowTitle();
            box = shown->geometry();
            QFont bold = shown->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // Measured from the box's own font made bold, so the needed width follows the caption
            // and not the message.
            needed =
                korvan::form::captionRoom(metrics.horizontalAdvance(caption), metrics.height());
            shown->buttons().constLast()->click();
        });
        // The default error's message is a single letter, so its box cannot be wide enough merely
        // because of its text. The answer to the question is ignored; only the geometry counts.
        if (kind == 0)
            prompts.askYesNoCancel("Save changes to the lines?");
        else if (kind == 1)
            prompts.defaultError("x");
        else
            prompts.information("No MIDI devices detected.");
        // Guards the next check: if no box had been read, its width and the needed width would
        // both be 0 and 0 >= 0 would pass.
        QVERIFY(!caption.isEmpty());
        QVERIFY2(box.width() >= needed, qPrintable(QStringLiteral("%1 wide, %2 needed for \"%3\"")
                                                       .arg(box.width())
                                                       .arg(needed)
                                                       .arg(caption)));
        // The window's centre is x = (40 + 831) / 2 = 435 in whole pixels. The tolerance of 2
        // absorbs such rounding for odd and even widths.
        QVERIFY2(qAbs(box.center().x() - window.geometry().center().x()) <= 2,
                 qPrintable(QStringLiteral("box at %1, window centre %2")
                                .arg(box.center().x())
                                .arg(window.geometry().center().x())));
    }

    // A full stop is expected when the last character's code lies above that of the full stop,
    // 0x2E. So "a/" (0x2F) and "code 7" (0x37) gain one, while "a-" (0x2D), a closing bracket
    // (0x29) and a blank (0x20) do not. An empty message stays empty.
    void defaultErrorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("letter") << QStringLiteral("MIDI output Device X not installed")
                                << QStringLiteral("MIDI output Device X not installed.");
        QTest::addRow("range check") << QStringLiteral("Fehler bei Bereichsprüfung")
                                     << QStringLiteral("Fehler bei Bereichsprüfung.");
        QTest::addRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::addRow("bracket") << QStringLiteral("port (2)") << QStringLiteral("port (2)");
        QTest::addRow("exclamation") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
        QTest::addRow("blank") << QStringLiteral("trailing ") << QStringLiteral("trailing ");
        QTest::addRow("hyphen, below the full stop")
            << QStringLiteral("a-") << QStringLiteral("a-");
        QTest::addRow("slash, just above it") << QStringLiteral("a/") << QStringLiteral("a/.");
        QTest::addRow("digit") << QStringLiteral("code 7") << QStringLiteral("code 7.");
    }
    void defaultErrorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QtPrompts prompts;
        const SeenBox seen = seeBox([&] { prompts.defaultError(message.toStdString()); });
        QVERIFY(seen.found);
        QCOMPARE(seen.text, shown);
    }

    // A lone carriage return counts as a line break and a CR LF pair as just one, so two carriage
    // returns in a row keep their blank line while "b\r\nc" gets no extra one.
    void carriageReturnsBreakLines()
    {
        QCOMPARE(QtPrompts::displayLines(QStringLiteral("a\r\rb\r\nc\nd")),
                 QStringLiteral("a\n\nb\nc\nd"));
    }

    // Description and patterns alternate between bars, and pairs are joined by two semicolons for
    // Qt. A pattern with capitals is followed by its lower-case form, so *.LST becomes "*.LST
    // *.lst", while *.txt and *.* are not doubled. A filter without a bar passes through
    // unchanged.
    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // The description stays as given; the dialog hides the group of
        // patterns added behind it.
        QTest::addRow("one pair") << QStringLiteral("Text files (*.txt)|*.TXT")
                                  << QStringLiteral("Text files (*.txt) (*.TXT *.txt)");
        QTest::addRow("two pairs, several patterns")
            << QStringLiteral("Text|*.txt;*.LST|All files (*.*)|*.*")
            << QStringLiteral("Text (*.txt *.LST *.lst);;All files (*.*) (*.*)");
        QTest::addRow("plain Qt filter")
            << QStringLiteral("Text (*.txt)") << QStringLiteral("Text (*.txt)");
        QTest::addRow("none") << QString() << QString();
    }
    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtPrompts::qtNameFilter(filter), qt);
    }
};

// Needs a QApplication that already exists, as none is made here. The result is the number of
// failed tests, 0 when all passed.
int runQtPromptsTests(int argc, char** argv)
{
    TestQtPrompts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qtprompts.moc"
