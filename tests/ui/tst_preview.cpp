// The label preview on the text view's picture, checked from the picture as
// the window renders it: typing into a label field changes the pixels where
// that label stands on the unit's displays and nowhere else.
#include "TestRunners.h"

#include "FakePortMemory.h"
#include "RecordingPrompts.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/Korvanp.h"
#include "ui/Pictures.h"

#include "SimulatedMidiSystem.h"
#include "lines/TextLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>

using korvan::TextLine;
using korvan::ui::labelArea;
using korvan::ui::TForm01;

namespace {

// Where the left display ends and the right one begins in the picture.
constexpr int PictureMiddle = 310;

struct Window {
    Window()
    {
        midi.ports = {{.name = "Test Out"}};
        form = std::make_unique<TForm01>(prompts, midi, portMemory, messageWindows);
        form->show();
        form->activateWindow();
    }
    QLineEdit* field(const QString& name) const { return form->findChild<QLineEdit*>(name); }
    QWidget* widget(const char* name) const
    {
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // The text view's picture as it stands on the screen.
    QImage textPicture() const { return rendered("Image_Text"); }
    QImage rendered(const char* name) const
    {
        return widget(name)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void type(const QString& name, const QString& text)
    {
        QLineEdit* edit = field(name);
        edit->setFocus();
        // Key events carrying the text, as a keyboard sends them; QTest's
        // own clicks take ASCII only.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    void setLine(int number, std::string_view text)
    {
        form->lines().lineTable().setLine(number, TextLine::fromText(text));
    }
    void goTo(int number)
    {
        form->lines().setCurrentLine(number);
        form->lines().ShowLine(number);
    }

    RecordingPrompts prompts;
    korvan::SimulatedMidiSystem midi;
    FakePortMemory portMemory;
    korvan::QtMessageWindows messageWindows;
    std::unique_ptr<TForm01> form;
};

// The smallest rectangle holding every pixel in which the two pictures
// differ; empty when they are the same.
QRect changedArea(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

QString describe(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenSizeHints(); }

    void labelStandsAtItsKnob_data()
    {
        QTest::addColumn<int>("knob");
        QTest::addColumn<QString>("text");
        QTest::addRow("Lbl1, full width") << 1 << "WWWWWWW";
        QTest::addRow("Lbl1, one letter") << 1 << "W";
        QTest::addRow("Lbl5, six wide") << 5 << "Attack";
        QTest::addRow("Lbl6") << 6 << "Decay";
        QTest::addRow("Lbl10, full width") << 10 << "Release";
        QTest::addRow("Lbl10, inner blank") << 10 << "LFO  Rt";
    }
    void labelStandsAtItsKnob()
    {
        QFETCH(int, knob);
        QFETCH(QString, text);
        Window w;
        const QImage before = w.textPicture();
        w.type(QStringLiteral("Lbl%1").arg(knob), text);
        const QRect changed = changedArea(before, w.textPicture());
        const QRect label = labelArea(knob - 1);
        QVERIFY2(!changed.isEmpty(), "the picture did not change");
        QVERIFY2(label.contains(changed),
                 qPrintable(describe(changed) + " outside " + describe(label)));
        // Knobs 1 to 5 on the left display, 6 to 10 on the right.
        QCOMPARE(label.right() < PictureMiddle, knob <= 5);
        QCOMPARE(label.left() > PictureMiddle, knob > 5);
        // One cell per column of the field: the ink reaches the cell of the
        // last character typed, and not beyond it.
        const int cellWidth = label.width() / (knob == 5 ? 6 : 7);
        QVERIFY(changed.left() < label.left() + cellWidth);
        QVERIFY(changed.right() >= label.left() + (text.trimmed().size() - 1) * cellWidth);
        QVERIFY(changed.right() < label.left() + text.trimmed().size() * cellWidth);
        // Nothing is stored by typing.
        QCOMPARE(w.form->lines().lineTable().line(1), TextLine());
    }

    void labelsDoNotOverlap()
    {
        for (int field = 0; field + 1 < 10; ++field)
            QVERIFY(labelArea(field).right() < labelArea(field + 1).left());
        QCOMPARE(labelArea(0).width() * 6, labelArea(4).width() * 7);
    }

    // A control byte is no character: one block, whatever the byte. A byte
    // above 0x7F is drawn as its code-page character, not as that block and
    // not as a look-alike letter, in a fainter ink than plain ASCII, since
    // the unit's own glyph for it is unknown.
    void bytesTheUnitMayNotShow()
    {
        Window w;
        const QImage blank = w.textPicture();
        auto shown = [&](std::string_view label) {
            w.setLine(2, std::string(7, ' ') + std::string(label));
            w.goTo(2);
            const QImage picture = w.textPicture();
            w.goTo(1);
            return picture;
        };
        const QImage soh = shown("\x01");
        const QImage nul = shown(std::string_view("\0", 1)); // shown in the field as a stand-in
        const QImage del = shown("\x7f");
        const QImage unassigned = shown("\x81");
        const QImage accented = shown("\xe9");
        const QImage umlaut = shown("\xfc");
        const QImage euro = shown("\x80");
        const QImage plain = shown("e");

        QVERIFY(!changedArea(blank, soh).isEmpty());
        QVERIFY(labelArea(1).contains(changedArea(blank, soh)));
        QCOMPARE(nul, soh);
        QCOMPARE(del, soh);
        QCOMPARE(unassigned, soh);
        for (const QImage* high : {&accented, &umlaut, &euro}) {
            QVERIFY(labelArea(1).contains(changedArea(blank, *high)));
            QVERIFY(*high != soh);
            QVERIFY(*high != plain);
        }
        QVERIFY(accented != umlaut);
        // The darkest ink of the uncertain character is lighter than that of
        // a plain one.
        auto darkest = [&](const QImage& picture) {
            int least = 255;
            const QRect cell = labelArea(1);
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    least = std::min(least, qGray(picture.pixel(x, y)));
            return least;
        };
        QVERIFY2(darkest(accented) > darkest(plain),
                 qPrintable(QStringLiteral("%1 vs %2").arg(darkest(accented)).arg(darkest(plain))));
    }

    // What is shown is what a store would put into the line: a character
    // that Windows-1252 cannot hold does not enter the field at all.
    void showsWhatSendWouldSend()
    {
        Window w;
        const QImage blank = w.textPicture();
        w.type("Lbl3", QStringLiteral("\u03a9"));
        QCOMPARE(w.field("Lbl3")->text(), QString());
        QCOMPARE(w.textPicture(), blank);
        w.type("Lbl3", QStringLiteral("\u00e9"));
        const QImage typed = w.textPicture();
        w.setLine(2, std::string(14, ' ') + '\xe9');
        w.goTo(2);
        QCOMPARE(w.textPicture(), typed);
    }

    // The picture follows the active line when it changes, also back to a
    // blank one.
    void followsTheActiveLine()
    {
        Window w;
        const QImage blank = w.textPicture();
        w.setLine(3, "Volume Pan    Cutoff Reso   AttackDecay  Sustain");
        w.goTo(3);
        const QImage third = w.textPicture();
        const QRect changed = changedArea(blank, third);
        QVERIFY(labelArea(0).united(labelArea(6)).contains(changed));
        QVERIFY(!changedArea(blank, third).intersected(labelArea(6)).isEmpty());
        QVERIFY(changedArea(blank, third).intersected(labelArea(7)).isEmpty());
        w.goTo(1);
        QCOMPARE(w.textPicture(), blank);
    }

    // The hex view shows the front panel without labels, whatever the text
    // view showed.
    void hexViewUnchanged()
    {
        Window fresh;
        fresh.form->findChild<QCheckBox*>("CHex")->setChecked(true);
        const QImage expected = fresh.rendered("PanelPanel");

        Window w;
        w.type("Lbl1", QStringLiteral("Volume"));
        w.type("Lbl10", QStringLiteral("Release"));
        w.form->findChild<QCheckBox*>("CHex")->setChecked(true);
        QVERIFY(!w.widget("Image_Text")->isVisible());
        QCOMPARE(w.rendered("PanelPanel"), expected);
        QCOMPARE(w.rendered("Image_Hex").copy(0, 0, 585, 155),
                 korvan::ui::hexViewPicture().convertToFormat(QImage::Format_RGB32));
    }
};

int runPreviewTests(int argc, char** argv)
{
    TestPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview.moc"
