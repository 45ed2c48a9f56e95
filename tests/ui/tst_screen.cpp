// The window on its screen: its frame inside the screen's available area,
// and every control in reach, on a screen that holds the whole window and
// on one too small for it. Run on the offscreen platform (a screen that
// holds it, and a 640 x 400 one) and on a real X server with a window
// manager at scale 1.5 and 2 (tests/ui/on-desktop.sh), where the frame is
// known only after the window shows.

#include "TestRunners.h"

#include "FakePortMemory.h"
#include "RecordingPrompts.h"
#include "SimulatedMidiSystem.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/Korvanp.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using korvan::ui::TForm01;

namespace {

// The controls that the text view shows, each of which the user must reach.
const char* const Reachable[] = {"Button1",  "B_SaveTextFile", "B_SendText", "Button2", "CHex",
                                 "LblZeile", "SpinButton1",    "cmbOutput",  "Lbl1",    "Lbl5",
                                 "Lbl6",     "Lbl10",          "Panel1",     "Panel2"};

// Whether the window manager draws a frame (KORVAN_EXPECT_FRAME set by the
// rig that starts one).
bool frameExpected()
{
    return !qEnvironmentVariableIsEmpty("KORVAN_EXPECT_FRAME");
}

} // namespace

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { quietOffscreenSizeHints(); }

    void theFrameLiesInsideTheScreenAndEveryControlIsInReach()
    {
        RecordingPrompts prompts;
        korvan::SimulatedMidiSystem midi;
        midi.ports = {{.name = "Test Out"}};
        FakePortMemory memory;
        korvan::QtMessageWindows messageWindows;
        TForm01 form(prompts, midi, memory, messageWindows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (frameExpected())
            QTRY_VERIFY_WITH_TIMEOUT(form.frameGeometry().size() != form.geometry().size(), 5000);
        const QRect available = form.screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(form.frameGeometry()),
                                  qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                                                 .arg(form.frameGeometry().x())
                                                 .arg(form.frameGeometry().y())
                                                 .arg(form.frameGeometry().width())
                                                 .arg(form.frameGeometry().height())
                                                 .arg(available.width())
                                                 .arg(available.height())),
                                  5000);

        auto* scroller = form.findChild<QScrollArea*>(QStringLiteral("ClientScroller"));
        QVERIFY(scroller);
        QWidget* viewport = scroller->viewport();
        const QSize frame = form.frameGeometry().size() - form.geometry().size();
        const int menu = form.centralWidget()->y();
        const bool fits = 792 + frame.width() <= available.width() &&
                          471 + menu + frame.height() <= available.height();
        if (fits) {
            // The client area at the table's size, nothing to scroll.
            QTRY_COMPARE(viewport->size(), QSize(792, 471));
            QVERIFY(!scroller->horizontalScrollBar()->isVisible());
            QVERIFY(!scroller->verticalScrollBar()->isVisible());
        } else {
            QVERIFY(scroller->horizontalScrollBar()->isVisible() ||
                    scroller->verticalScrollBar()->isVisible());
        }

        const QRect seen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        QVERIFY(available.contains(seen));
        for (const char* name : Reachable) {
            auto* control = form.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(control && control->isVisible(), name);
            // Scrolled to, each control shows whole inside the part seen.
            const QPoint centre = control->mapTo(scroller->widget(), control->rect().center());
            scroller->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1,
                                    control->height() / 2 + 1);
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(seen.contains(at), name);
        }

        // The keyboard's way there: the control that takes the focus is
        // scrolled into sight.
        scroller->horizontalScrollBar()->setValue(0);
        scroller->verticalScrollBar()->setValue(0);
        for (const char* name : {"Button2", "LblZeile", "Lbl1"}) {
            auto* control = form.findChild<QWidget*>(QString::fromLatin1(name));
            control->setFocus(Qt::ShortcutFocusReason);
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(seen.contains(at), name);
        }
    }
};

int runScreenTests(int argc, char** argv)
{
    TestScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen.moc"
