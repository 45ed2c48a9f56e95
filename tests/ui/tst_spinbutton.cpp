/*
 * Sends mouse events straight to a SpinButton and counts its upClick and downClick signals. In
 * most tests a SteppedTimer replaces the clock, so a hold of several hundred milliseconds is
 * played by advance() without waiting, and the counts can be checked at exact moments. One test
 * keeps the real timer to show that it is connected. The last one looks at the arrow pictures
 * alone.
 */
#include "TestRunners.h"

#include "SteppedTimer.h"
#include "ui/SpinButton.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using korvan::ui::SpinButton;

namespace {

// Positions for the 20 by 22 button used here: y = 4 lies on the upper arrow, y = 17 on the lower
// one, and y = 40 is below the button's edge.
const QPoint OverUp(10, 4);
const QPoint OverDown(10, 17);
const QPoint Outside(10, 40);

struct Fixture {
    Fixture()
    {
        button.resize(20, 22);
        // The button takes over the timer, so the plain pointer has to be fetched before the move.
        // It is for steering the timer only and must not be deleted here.
        auto owned = std::make_unique<SteppedTimer>();
        timer = owned.get();
        button.setRepeatTimer(std::move(owned));
    }
    void mouse(QEvent::Type type, QPoint pos)
    {
        // Follows Qt's convention for mouse events: a release no longer lists its own button among
        // those held, and a move names no button as its cause although the left one is still down.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, button.mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    void press(QPoint pos) { mouse(QEvent::MouseButtonPress, pos); }
    void move(QPoint pos) { mouse(QEvent::MouseMove, pos); }
    void release(QPoint pos) { mouse(QEvent::MouseButtonRelease, pos); }

    SpinButton button;
    SteppedTimer* timer = nullptr;
    // The spies are built from the address of button, so they must stay declared after it.
    QSignalSpy up{&button, &SpinButton::upClick};
    QSignalSpy down{&button, &SpinButton::downClick};
};

} // namespace

class TestSpinButton : public QObject {
    Q_OBJECT
private slots:
    void click_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<int>("ups");
        QTest::addColumn<int>("downs");
        QTest::addRow("up arrow") << OverUp << OverUp << 1 << 0;
        QTest::addRow("down arrow") << OverDown << OverDown << 0 << 1;
        QTest::addRow("released off the button") << OverUp << Outside << 0 << 0;
        QTest::addRow("released over the other arrow") << OverUp << OverDown << 0 << 0;
    }
    void click()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        QFETCH(int, ups);
        QFETCH(int, downs);
        Fixture f;
        f.press(pressAt);
        // 150 ms is well short of the 400 ms after which a held arrow starts to repeat, so any
        // step counted later comes from the release.
        f.timer->advance(150);
        QCOMPARE(f.up.count() + f.down.count(), 0); // nothing until the release
        f.release(releaseAt);
        QCOMPARE(f.up.count(), ups);
        QCOMPARE(f.down.count(), downs);
        QVERIFY(!f.timer->isActive());
    }

    void heldArrowRepeats()
    {
        // Held for 650 ms: steps at 400, 500 and 600 ms, and one on release.
        Fixture f;
        f.press(OverUp);
        f.timer->advance(399);
        QCOMPARE(f.up.count(), 0);
        f.timer->advance(1);
        QCOMPARE(f.up.count(), 1);
        f.timer->advance(250);
        QCOMPARE(f.up.count(), 3);
        f.release(OverUp);
        QCOMPARE(f.up.count(), 4);
        // The press starts the first wait of 400 ms, and each of the three steps starts another of
        // 100 ms. The fourth start, made by the step at 600 ms, would run out at 700 ms, but the
        // release at 650 ms stops it.
        QCOMPARE(f.timer->starts, (QList<int>{400, 100, 100, 100}));
        QVERIFY(!f.timer->isActive());
    }

    void movingOffPausesTheRepetition()
    {
        Fixture f;
        f.press(OverDown);
        f.timer->advance(450);
        QCOMPARE(f.down.count(), 1);
        f.move(Outside);
        f.timer->advance(300);
        QCOMPARE(f.down.count(), 1);
        f.move(OverUp); // over the button, but not over the pressed arrow
        f.timer->advance(100);
        QCOMPARE(f.down.count(), 1);
        f.move(OverDown);
        // Back on the pressed arrow, the same hold goes on without a new press: one more step
        // within 100 ms, then the usual one on release.
        f.timer->advance(100);
        QCOMPARE(f.down.count(), 2);
        f.release(OverDown);
        QCOMPARE(f.down.count(), 3);
        QCOMPARE(f.up.count(), 0);
    }

    void aModalBoxEndsTheRepetition()
    {
        // A step that opens a modal box takes the mouse away from the button;
        // the repetition must stop rather than open box after box.
        Fixture f;
        QDialog box;
        box.setModal(true);
        // Uses show(), not exec(), so the slot returns at once and the test can go on advancing
        // the timer while the box is open.
        QObject::connect(&f.button, &SpinButton::upClick, &box, [&box] { box.show(); });
        f.button.show();
        f.press(OverUp);
        f.timer->advance(400);
        QCOMPARE(f.up.count(), 1);
        QVERIFY(QApplication::activeModalWidget() == &box);
        f.timer->advance(500);
        QCOMPARE(f.up.count(), 1);
        QVERIFY(!f.timer->isActive());
        box.hide();
        // A release normally adds a step. Here it must not, because the box has already ended the
        // press.
        f.release(OverUp);
        QCOMPARE(f.up.count(), 1);
    }

    void realClockRepeats()
    {
        // The real timer is wired in: a long hold repeats at least once
        // before the release adds its own step.
        SpinButton button;
        button.resize(20, 22);
        QSignalSpy up(&button, &SpinButton::upClick);
        QMouseEvent press(QEvent::MouseButtonPress, OverUp, button.mapToGlobal(OverUp),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &press);
        QTRY_VERIFY_WITH_TIMEOUT(up.count() >= 1, 5000);
        // How many repeats have happened depends on the machine, so the count is read here. No
        // event loop runs between this line and the release, so no timer step can slip in.
        const auto beforeRelease = up.count();
        QMouseEvent release(QEvent::MouseButtonRelease, OverUp, button.mapToGlobal(OverUp),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &release);
        QCOMPARE(up.count(), beforeRelease + 1);
    }

    void arrowGlyphs_data()
    {
        // Tip and base lie four rows apart, which fits an arrow growing by one pixel on either
        // side per row: 1, 3, 5, 7, 9. The base therefore fills the whole width of 9, and the tip
        // is the centre pixel, x = 4.
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("tipRow");
        QTest::addColumn<int>("baseRow");
        QTest::addRow("up") << true << 1 << 5;
        QTest::addRow("down") << false << 4 << 0;
    }
    void arrowGlyphs()
    {
        QFETCH(bool, up);
        QFETCH(int, tipRow);
        QFETCH(int, baseRow);
        const QImage glyph = SpinButton::arrowGlyph(up);
        QCOMPARE(glyph.size(), QSize(9, 6));
        QCOMPARE(glyph.pixelColor(4, tipRow), QColor(Qt::black));
        QCOMPARE(glyph.pixelColor(3, tipRow).alpha(), 0);
        for (int x = 0; x < 9; ++x)
            QCOMPARE(glyph.pixelColor(x, baseRow), QColor(Qt::black));
        QCOMPARE(glyph.pixelColor(0, tipRow).alpha(), 0);
    }
};

int runSpinButtonTests(int argc, char** argv)
{
    TestSpinButton test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spinbutton.moc"
