/*
 * Drives the real main window through Qt's test library and checks what it shows, what it stores
 * in its line table and which message boxes it asks for. A test that needs a window builds its own
 * Window, a fixture holding the recorded prompts, the simulated MIDI ports and the form, then
 * sends clicks and keys to child widgets found by object name and compares fields, stored lines
 * and prompts. Slots ending in _data fill the rows that the slot of the same name reads with
 * QFETCH, so column names and types must agree. Clipboard, tooltip and focus belong to the
 * application and outlast a single window.
 */
#include "TestRunners.h"

#include "FakePortMemory.h"
#include "RecordingPrompts.h"
#include "SteppedTimer.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/EditField.h"
#include "ui/FormLayout.h"
#include "ui/Korvanp.h"
#include "ui/SpinButton.h"
#include "ui/Windows1252.h"

#include "ui/Pictures.h"

#include "SimulatedMidiSystem.h"
#include "lines/TextLine.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>
#include <vector>

using korvan::TextLine;
using korvan::ui::TForm01;

namespace {

using Ports = std::vector<korvan::SimulatedMidiSystem::Port>;
// An empty port list, passed to Window to start without a MIDI output; the form then shows one
// notice and disables its send controls.
const Ports NoPorts;

// A shown, active main window over recorded prompts and a simulated MIDI
// system; one working port unless told otherwise, so start-up shows no box.
struct Window {
    // The form is shown and activated here but nothing waits for it. A test that depends on the
    // focus calls qWaitForWindowActive itself, because the window system may grant the activation
    // later.
    explicit Window(Ports ports = {{.name = "Test Out"}})
    {
        // The ports go in before the form is built, since its start-up already reports a missing
        // port and fills the port list.
        midi.ports = std::move(ports);
        form = std::make_unique<TForm01>(prompts, midi, portMemory, messageWindows);
        form->show();
        form->activateWindow();
    }

    // Searches all descendants of the form by object name and type. The result is null when no
    // child has both, and callers mostly use it unchecked, so a renamed control has to be renamed
    // here as well.
    template <typename T = QWidget> T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }
    // An empty result stands for no focus at all as well as for a focused widget without an object
    // name. The focus is that of the application, so it may lie in another window.
    QString focusName() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // Reads the line table and not the fields, so text that was typed but not yet stored does not
    // appear here. Line numbers start at 1.
    std::string line(int number) const { return form->lines().lineTable().line(number).toString(); }
    int current() const { return form->lines().CurrentLine(); }
    void setLine(int number, std::string_view text)
    {
        form->lines().lineTable().setLine(number, TextLine::fromText(text));
    }
    void goTo(int number)
    {
        form->lines().setCurrentLine(number);
        form->lines().ShowLine(number);
    }
    // Lbl1, Lbl9 and Lbl10 stand in for the ten label fields. This is not simply the opposite of
    // hexView: a window caught half switched fails both, so a test that asks for one view asks for
    // a complete switch. The window must be shown, or isVisible is false throughout.
    bool textView() const
    {
        return !find<QCheckBox>("CHex")->isChecked() && find("Image_Text")->isVisible() &&
               find("Lbl1")->isVisible() && find("Lbl9")->isVisible() &&
               find("Lbl10")->isVisible() && !find("LblHex")->isVisible() &&
               !find("Panel3")->isVisible();
    }
    bool hexView() const
    {
        return find<QCheckBox>("CHex")->isChecked() && !find("Image_Text")->isVisible() &&
               !find("Lbl1")->isVisible() && !find("Lbl9")->isVisible() &&
               !find("Lbl10")->isVisible() && find("LblHex")->isVisible() &&
               find("Panel3")->isVisible();
    }
    // Puts the caret into a field as a click does.
    void clickInto(const char* name)
    {
        // The point is in the field's own coordinates and lies near its left end; without one
        // QTest would click the centre.
        QTest::mouseClick(find(name), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Steps time on the spin button's clock by hand.
    SteppedTimer* steppedSpinTimer()
    {
        // The spin button takes over the timer, and the raw pointer handed back is good for as
        // long as the button keeps it. Call this before pressing the button, so that the hold is
        // timed by the new clock from its start.
        auto timer = std::make_unique<SteppedTimer>();
        SteppedTimer* raw = timer.get();
        find<korvan::ui::SpinButton>("SpinButton1")->setRepeatTimer(std::move(timer));
        return raw;
    }

    // Members are destroyed in reverse order, so the form, declared last, goes first, while the
    // prompts, ports, memory and message windows it was built over still exist. Keep the form at
    // the end.
    RecordingPrompts prompts;
    korvan::SimulatedMidiSystem midi;
    FakePortMemory portMemory;
    korvan::QtMessageWindows messageWindows;
    std::unique_ptr<TForm01> form;
};

// Gives the full stored form of a text line, so that the tests compare whole lines and a stray
// character in any column shows up. For a hex line they take its first 71 columns and add "$" as
// the 72nd.
std::string padded(std::string_view text)
{
    return korvan::PadTo(text, korvan::LineWidth);
}

// Types characters that have no key of their own, as an input method does.
void typeCharacters(QWidget* field, const QString& text)
{
    // Steps by code points, not by UTF-16 units, so a character such as U+1F3B9 arrives as one key
    // press with both its surrogates and not as two broken halves.
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A line edit inserts the text the event carries, so the key code can stay unknown. No
        // release is sent, as the press alone enters the character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(field, &press);
    }
}

// Both points are in the spin button's own coordinates. The button is 20 by 22 pixels, so y = 4
// falls in the upper half and y = 17 in the lower.
const QPoint UpArrow(10, 4);
const QPoint DownArrow(10, 17);

// Sends a press or a release on its own, so that a test can let time pass between them;
// QTest::mouseClick would send both at once.
void spinMouse(QWidget* spin, QEvent::Type type, QPoint pos)
{
    // The last button argument is the state after the event: the left button is down after a
    // press, and no button is down after a release.
    QMouseEvent event(type, pos, spin->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(spin, &event);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, so a new test needs only a slot here, plus a _data slot if it has rows. The
// meta-object code is the .moc file included at the end.
class TestForm : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so its effect is in place for every window
    // built below.
    void initTestCase() { quietOffscreenSizeHints(); }

    void startUp()
    {
        Window w(NoPorts);
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QCOMPARE(w.form->windowTitle(),
                 QStringLiteral("Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION));
        QCOMPARE(w.current(), 1);
        QCOMPARE(w.form->lines().LineCount(), 0);
        QCOMPARE(w.field("LblZeile")->text(), QStringLiteral("1"));
        // The name is passed on as the failure message, since the loop would otherwise not tell
        // which field was filled.
        for (const char* name : {"Lbl1", "Lbl2", "Lbl5", "Lbl10", "Lbl11", "LblHex"})
            QVERIFY2(w.field(name)->text().isEmpty(), name);
        QVERIFY(w.textView());
        QVERIFY(!w.find("Memo1")->isVisible());
        QVERIFY(!w.find<QAction>("Help1")->isChecked());
        QCOMPARE(w.focusName(), QStringLiteral("Button1"));
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor); // the hourglass is gone
        // No port: the list is empty, and it and both send controls are
        // disabled; the only box was the notice of the missing port.
        QCOMPARE(w.find<QComboBox>("cmbOutput")->count(), 0);
        QVERIFY(!w.find("cmbOutput")->isEnabled());
        QVERIFY(!w.find("B_SendText")->isEnabled());
        QVERIFY(!w.find<QAction>("SendMIDI1")->isEnabled());
        QCOMPARE(w.prompts.shown.size(), 1);
        QCOMPARE(w.prompts.texts(RecordingPrompts::Box::Information),
                 QStringList{QStringLiteral("No MIDI devices detected.")});
    }

    // Each geometry is relative to the parent named in the row. A maxLength of 0 is a filler for
    // controls that are not line edits, where layout does not look at it.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("hint");
        const QString client = QStringLiteral("ClientArea");
        // The name serves as row tag and as data. addRow takes a printf format, so the name goes
        // in through "%s" and not as the format itself.
        auto row = [&](const char* name, const QString& parent, QRect geometry, bool shown,
                       int maxLength, const char* hint) {
            QTest::addRow("%s", name) << QString::fromLatin1(name) << parent << geometry << shown
                                      << maxLength << QString::fromLatin1(hint);
        };
        row("Button1", client, {636, 128, 145, 33}, true, 0,
            "Load text lines from selectable file");
        // Neighbouring fields share a border pixel: Lbl1 covers x = 16 to 80 and Lbl2 begins at
        // 80.
        row("Lbl1", client, {16, 280, 65, 23}, true, 7, "");
        row("Lbl2", client, {80, 280, 65, 23}, true, 7, "");
        row("Lbl4", client, {208, 280, 65, 23}, true, 7, "");
        // The one label field of the ten with 6 characters; the others take 7. Lbl1 to Lbl5
        // therefore cover 4 * 7 + 6 = 34 columns of a line, and Lbl6 starts at offset 34.
        row("Lbl5", client, {272, 280, 57, 23}, true, 6, "");
        row("Lbl6", client, {360, 280, 65, 23}, true, 7, "");
        row("Lbl10", client, {616, 280, 65, 23}, true, 7, "");
        row("Lbl11", client, {680, 280, 25, 23}, false, 1, "");
        row("B_SendText", client, {636, 216, 145, 33}, true, 0,
            "Send the displayed text or hex data via MIDI");
        row("B_SaveTextFile", client, {636, 168, 145, 33}, true, 0,
            "Save all text lines to selectable text file");
        row("Memo1", client, {16, 312, 657, 153}, false, 0, "");
        row("LblZeile", client, {715, 280, 41, 23}, true, 3, "Line #");
        row("SpinButton1", client, {757, 281, 20, 22}, true, 0, "Change line #");
        row("Panel1", client, {680, 16, 97, 89}, true, 0, "");
        row("Panel2", client, {128, 344, 529, 89}, true, 0, "");
        // The hint ends in a blank, which layout compares too; the description expected in
        // accessibleNames_data has none.
        row("CHex", client, {680, 258, 49, 17}, true, 0, "Toggle text or hex interpretation ");
        row("PanelPanel", client, {41, 112, 608, 168}, true, 0, "");
        row("Button2", client, {688, 368, 93, 33}, true, 0, "Goodbye!");
        row("pnlColumnHeading", client, {52, 24, 553, 57}, true, 0, "");
        row("Panel3", client, {40, 272, 569, 41}, false, 0, "");
        row("Label2", client, {64, 128, 632, 16}, true, 0, "");
        row("Label4", "pnlColumnHeading", {16, 11, 105, 16}, true, 0, "");
        row("cmbOutput", "pnlColumnHeading", {144, 8, 401, 24}, true, 0, "");
        // Hidden in its own right as well as through Panel3. Its 68 characters fall short of the
        // 71 columns in front of the "$", which is why column 69 gets a test of its own further
        // down.
        row("LblHex", "Panel3", {8, 9, 553, 23}, false, 68, "");
        // The picture labels are larger than their panel, which clips them: of the 617 pixels from
        // x = -8, the panel's 608 show, with 8 cut off on the left and 1 on the right.
        row("Image_Hex", "PanelPanel", {-8, 0, 617, 169}, true, 0, "");
        row("Image_Text", "PanelPanel", {-8, 0, 617, 169}, true, 0, "");
        row("Image3", "Panel1", {8, 8, 81, 81}, true, 0,
            "Korvan Text Editor by the Korvan editor team for Ostrel-midi");
        row("Image1", "Panel2", {8, 8, 513, 73}, true, 0, "www.ostrel-midi.example");
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(bool, shown);
        QFETCH(int, maxLength);
        QFETCH(QString, hint);
        Window w;
        auto* control = w.form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), geometry);
        // isVisibleTo asks whether the control would show if its parent did. That judges each
        // control by its own setting, even inside a parent that is hidden.
        QCOMPARE(control->isVisibleTo(control->parentWidget()), shown);
        QCOMPARE(control->toolTip(), hint);
        // The cast yields null for anything but a line edit, so the maximum length is compared
        // just where there is one.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            QCOMPARE(edit->maxLength(), maxLength);
    }

    void windowPlaceAndResizing()
    {
        Window w;
        // The table's place, moved just inside the screen where the window
        // would not fit: the offscreen screen is 800 pixels wide, too narrow
        // for 36 + 792, and tall enough.
        const QRect available = w.form->screen()->availableGeometry();
        // The positions expected below hold for a screen of this size. On another one the test
        // stops here, with a clear reason, and not at a puzzling coordinate.
        QCOMPARE(available.width(), 800);
        QVERIFY(available.height() >= 236 + w.form->frameGeometry().height());
        QVERIFY(available.contains(w.form->frameGeometry()));
        // The height fits, so the vertical place from the table is kept; the horizontal one gives
        // way until the right edges of frame and screen meet.
        QCOMPARE(w.form->pos().y(), 236);
        QCOMPARE(w.form->frameGeometry().right(), available.right());
        QCOMPARE(w.form->centralWidget()->size(), QSize(792, 471));
        // A bigger window: the MDI client area grows, the controls stay put.
        w.form->resize(w.form->width() + 100, w.form->height() + 80);
        // Lets pending events run, so that a layout made in answer to the resize is done before
        // the sizes are read.
        QTest::qWait(0);
        // The MDI area takes the whole growth: 792 + 100 = 892 and 471 + 80 = 551.
        QCOMPARE(w.find("MdiClient")->size(), QSize(892, 551));
        QCOMPARE(w.find("Button2")->geometry(), QRect(688, 368, 93, 33));
        QVERIFY(w.find<QMdiArea>("MdiClient")->subWindowList().isEmpty());
    }

    void stacking()
    {
        // Later in the list lies above: the index among the parent's children.
        Window w;
        // Qt paints siblings in the order of the parent's child list, so a higher index means
        // further up. Both names must belong to the same parent: for a control from elsewhere
        // indexOf gives -1, and the comparison would say nothing about stacking.
        auto isAbove = [&](const char* upper, const char* lower) {
            const QObjectList siblings = w.find(upper)->parent()->children();
            return siblings.indexOf(w.find(upper)) > siblings.indexOf(w.find(lower));
        };
        QVERIFY(isAbove("MdiClient", "Label2")); // the ruler is never seen
        QVERIFY(isAbove("Lbl1", "MdiClient"));
        QVERIFY(isAbove("Panel3", "Lbl2"));
        QVERIFY(isAbove("Panel3", "Lbl8"));
        QVERIFY(isAbove("Memo1", "Panel2"));
        QVERIFY(isAbove("pnlColumnHeading", "Memo1"));
        QVERIFY(isAbove("Image_Text", "Image_Hex"));
        QVERIFY(isAbove("PanelPanel", "Lbl10"));
    }

    void looks()
    {
        // What the user sees, read from the rendered window.
        Window w;
        w.form->findChild<QCheckBox*>("CHex")->setChecked(true); // show the hex panel too
        // Grabbing ClientArea makes the points below client coordinates, the same as those in the
        // layout table. Child widgets are rendered along with it.
        const QImage shot = w.find("ClientArea")->grab().toImage();
        auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
        const QColor teal(0, 128, 128);
        QCOMPARE(at(20, 200), teal);                   // the MDI client area
        // The points are picked to miss text and pictures. This one is 4 pixels inside the corner
        // of Panel3 at (40, 272). LblHex ends at x = 40 + 8 + 553 = 601, so 590 is near its empty
        // right end, and (684, 20) lies in the margin of Panel1 before the logo begins at 8
        // pixels.
        QCOMPARE(at(44, 276), QColor(255, 0, 0));      // the hex panel's red frame
        QCOMPARE(at(590, 292), QColor(255, 255, 0));   // the yellow hex field
        QCOMPARE(at(745, 298), QColor(192, 192, 192)); // the silver line number
        QCOMPARE(at(684, 20), QColor(58, 110, 165));   // the desktop colour around the logo

        const QFont fieldFont = w.field("Lbl3")->font();
        // The size is set in pixels, so the text keeps its fit in the 23 pixel high fields
        // whatever the resolution of the screen.
        QCOMPARE(fieldFont.pixelSize(), 12);
        // QFontInfo describes the font really found on the system, while QFont repeats what was
        // asked for. A missing fixed-pitch font is noticed only this way.
        QVERIFY(QFontInfo(fieldFont).fixedPitch());
        QVERIFY(QFontInfo(w.find("Memo1")->font()).fixedPitch());
        QVERIFY(w.find("Memo1")->font().bold());
        QVERIFY(w.find("Label4")->font().bold());
        QVERIFY(w.find("cmbOutput")->font().bold());
    }

    void pictures()
    {
        QCOMPARE(korvan::ui::textViewPicture().size(), QSize(620, 170));
        QCOMPARE(korvan::ui::textViewPicture().depth(), 24);
        QCOMPARE(korvan::ui::hexViewPicture().size(), QSize(585, 155));
        QCOMPARE(korvan::ui::hexViewPicture().depth(), 24);
        QCOMPARE(korvan::ui::productLogo().size(), QSize(80, 70));
        // The logo and the banner are palette pictures with one index byte per pixel, unlike the
        // two panel pictures with 24 bits.
        QCOMPARE(korvan::ui::productLogo().format(), QImage::Format_Indexed8);
        QCOMPARE(korvan::ui::makerBanner().size(), QSize(510, 70));
        QCOMPARE(korvan::ui::makerBanner().format(), QImage::Format_Indexed8);
        // The lines from the knobs run only in the text-view picture: the
        // column under the first knob differs between the two.
        // Every knob has its line in the text-view picture, straight down
        // below the panel; the hex-view picture, the same panel drawn smaller,
        // has none there, only the panel's teal ground.
        const QImage text = korvan::ui::textViewPicture();
        const QImage hex = korvan::ui::hexViewPicture();
        const QColor lineColour(255, 255, 0);
        const QColor teal(0, 128, 128);
        // Knobs count from 0 here, while the accessible descriptions count them from 1.
        for (int knob = 0; knob < 10; ++knob) {
            const int x = korvan::ui::knobCentre(knob);
            QCOMPARE(text.pixelColor(x, 128), lineColour);
            // Carries the point over to the smaller picture by the ratio of the sizes: row 128
            // becomes 128 * 155 / 170 = 116.7, rounded to 117. Without the scaling the test would
            // look at another part of the panel.
            const QPoint inHex(qRound(x * 585.0 / 620.0), qRound(128 * 155.0 / 170.0));
            QCOMPARE(hex.pixelColor(inHex), teal);
        }
    }

    // Start-up draws no picture. The first paint draws those that show, in
    // place at their own size; the hex-view picture, covered by the text
    // view's, waits until the hex view shows it. Each is drawn once.
    void picturesDrawnWhenTheyShow()
    {
        using korvan::ui::PictureLabel;
        // The widget is found by name and then cast, so a control of that name but of another type
        // gives null and fails the check that follows.
        auto picture = [](QWidget* form, const char* name) {
            return dynamic_cast<PictureLabel*>(
                form->findChild<QWidget*>(QString::fromLatin1(name)));
        };
        const char* const names[] = {"Image_Text", "Image_Hex", "Image1", "Image3"};
        {
            // Put together by hand because Window shows its form at once, and here the state
            // before any paint is wanted. The four helpers are declared before the form and so
            // outlive it.
            RecordingPrompts prompts;
            korvan::SimulatedMidiSystem midi;
            midi.ports = {{.name = "Test Out"}};
            FakePortMemory portMemory;
            korvan::QtMessageWindows messageWindows;
            TForm01 hidden(prompts, midi, portMemory, messageWindows);
            for (const char* name : names) {
                QVERIFY2(picture(&hidden, name), name);
                QVERIFY2(!picture(&hidden, name)->isDrawn(), name);
            }
        }

        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        PictureLabel* text = picture(w.form.get(), "Image_Text");
        PictureLabel* hex = picture(w.form.get(), "Image_Hex");
        // An exposed window may still wait for its first paint, so this check polls. The checks
        // after it do not: they expect the banner and the logo to be drawn by then, and the
        // covered picture to be left out.
        QTRY_VERIFY(text->isDrawn());
        QVERIFY(picture(w.form.get(), "Image1")->isDrawn());
        QVERIFY(picture(w.form.get(), "Image3")->isDrawn());
        QVERIFY(!hex->isDrawn());
        const QImage drawn = text->picture();
        const QImage shown = text->grab().toImage();
        // Equal colours at equal coordinates show that the picture is neither scaled nor shifted.
        // The last point is the label's corner, (616, 168), while the picture itself is 620 by 170
        // and runs a little past it.
        for (const QPoint p : {QPoint(korvan::ui::knobCentre(0), 128), QPoint(300, 40),
                               QPoint(text->width() - 1, text->height() - 1)})
            QCOMPARE(shown.pixelColor(p), drawn.pixelColor(p));
        // Copies of a QImage share their pixels until one is changed, so the same address means
        // the same picture; one drawn afresh would have its own memory.
        QVERIFY(text->picture().constBits() == drawn.constBits()); // kept, not drawn again

        QTest::mouseClick(w.find<QCheckBox>("CHex"), Qt::LeftButton);
        QVERIFY(w.hexView());
        QTRY_VERIFY(hex->isDrawn());
        // The hex picture stays at 585 by 155 although its label is 617 by 169, so it is not
        // stretched to fill it.
        QCOMPARE(hex->picture().size(), QSize(585, 155));
    }

    void menu_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("menuCaption");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("captions");
        // Items and captions run in parallel, one caption per item in menu order. An empty caption
        // marks a separator, as at N1 and N2.
        QTest::addRow("File") << QStringLiteral("File1") << QStringLiteral("&File")
                              << QStringList{"Open1",   "ImportSysEx1", "N1", "Save1",
                                             "SaveAs1", "ExportSysEx1", "N2", "Exit1"}
                              << QStringList{
                                     "&Open",       "&Import SysEx File...",    "", "&Save",
                                     "Save &As...", "&Export as SysEx File...", "", "E&xit"};
        QTest::addRow("MIDI") << QStringLiteral("MMIDI") << QStringLiteral("&MIDI")
                              << QStringList{"SendMIDI1"} << QStringList{"&Send now"};
        QTest::addRow("Help") << QStringLiteral("MHelp") << QStringLiteral("&Help")
                              << QStringList{"Help1", "About1"} << QStringList{"&Help", "&About"};
    }
    void menu()
    {
        QFETCH(QString, menu);
        QFETCH(QString, menuCaption);
        QFETCH(QStringList, items);
        QFETCH(QStringList, captions);
        Window w;
        auto* bar = w.find<QMenuBar>("MainMenu1");
        QCOMPARE(bar->actions().size(), 3);
        auto* theMenu = w.form->findChild<QMenu*>(menu);
        // The menu was found by name anywhere in the form, so this makes sure that it really hangs
        // in the menu bar.
        QVERIFY(bar->actions().contains(theMenu->menuAction()));
        QCOMPARE(theMenu->title(), menuCaption);
        QCOMPARE(theMenu->actions().size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction* action = theMenu->actions().at(i);
            QCOMPARE(action->objectName(), items[i]);
            QCOMPARE(action->isSeparator(), captions[i].isEmpty());
            if (!action->isSeparator())
                QCOMPARE(action->text(), captions[i]);
            // The conventional keys, shown beside the captions.
            static const QHash<QString, QString> shortcuts{
                {"Open1", "Ctrl+O"}, {"Save1", "Ctrl+S"},          {"SaveAs1", "Ctrl+Shift+S"},
                {"Exit1", "Ctrl+Q"}, {"SendMIDI1", "Ctrl+Return"}, {"Help1", "F1"}};
            // For an item missing from the table value() gives an empty string, so the test also
            // demands that such an item, ImportSysEx1 for instance, has no key. PortableText keeps
            // the spelling the same on every platform and in every language.
            QCOMPARE(action->shortcut().toString(QKeySequence::PortableText),
                     shortcuts.value(items[i]));
        }
    }

    // Each list starts with the control after Button1, where tabOrder puts the focus, and ends
    // with Button1 again, so a row covers one full round. LblZeile and SpinButton1 are in none of
    // the lists: Tab passes them by, and Ctrl+L or a click leads into the line number.
    void tabOrder_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QStringList>("order");
        QTest::addRow("text view")
            << false << true
            << QStringList{"Lbl1", "Lbl2",    "Lbl3",      "Lbl4",   "Lbl5",       "Lbl6",
                           "Lbl7", "Lbl8",    "Lbl9",      "Lbl10",  "B_SendText", "B_SaveTextFile",
                           "CHex", "Button2", "cmbOutput", "Button1"};
        // The fields under the hex panel cannot be seen, so Tab skips them.
        QTest::addRow("hex view") << true << true
                                  << QStringList{"B_SendText", "B_SaveTextFile", "CHex",
                                                 "Button2",    "cmbOutput",      "LblHex",
                                                 "Button1"};
        // Back in the text view they are tab stops again.
        QTest::addRow("hex view and back")
            << false << true
            << QStringList{"Lbl1", "Lbl2",    "Lbl3",      "Lbl4",   "Lbl5",       "Lbl6",
                           "Lbl7", "Lbl8",    "Lbl9",      "Lbl10",  "B_SendText", "B_SaveTextFile",
                           "CHex", "Button2", "cmbOutput", "Button1"};
        // The send button and the port list are disabled while no port is open.
        QTest::addRow("text view, no port")
            << false << false
            << QStringList{"Lbl1", "Lbl2", "Lbl3",  "Lbl4",           "Lbl5", "Lbl6",    "Lbl7",
                           "Lbl8", "Lbl9", "Lbl10", "B_SaveTextFile", "CHex", "Button2", "Button1"};
    }
    // A screen reader names each control and describes it, through Qt's
    // accessibility interface.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // The description gives the length limit, so it has to follow the maxLength values in the
        // layout table: 6 for knob 5 and 7 for the others.
        for (int knob = 1; knob <= 10; ++knob)
            QTest::addRow("Lbl%d", knob)
                << QStringLiteral("Lbl%1").arg(knob) << QStringLiteral("Label %1").arg(knob)
                << QStringLiteral("The label of knob %1, up to %2 characters")
                       .arg(knob)
                       .arg(knob == 5 ? 6 : 7);
        QTest::addRow("LblZeile") << "LblZeile"
                                  << "Line number"
                                  << "Line #";
        QTest::addRow("SpinButton1") << "SpinButton1"
                                     << "Line number"
                                     << "Change line #";
        QTest::addRow("LblHex") << "LblHex"
                                << "Hex line"
                                << "The line's bytes as pairs of hex digits";
        QTest::addRow("CHex") << "CHex"
                              << "Hex"
                              << "Toggle text or hex interpretation";
        QTest::addRow("B_SendText") << "B_SendText"
                                    << "Send to MIDI"
                                    << "Send the displayed text or hex data via MIDI";
        QTest::addRow("Button2") << "Button2"
                                 << "Exit"
                                 << "Goodbye!";
        QTest::addRow("cmbOutput") << "cmbOutput"
                                   << "MIDI Out Device"
                                   << "The MIDI output port the lines are sent to";
        QTest::addRow("Memo1") << "Memo1"
                               << "Help"
                               << "How to use the editor";
    }
    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        Window w;
        // Qt keeps the interface in its own cache and remains the owner, so it is not deleted
        // here. The temporary byte array lives until the end of the statement, long enough for the
        // lookup by name.
        QAccessibleInterface* access =
            QAccessible::queryAccessibleInterface(w.find(control.toLatin1()));
        QVERIFY(access);
        if (control == "cmbOutput") {
            // A list names its choice; its label comes as the relation.
            QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Test Out"));
            // Each relation is a pair of interface and relation kind; the interface is that of the
            // label, whose name must be the expected one.
            const auto labels = access->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.constFirst().first->text(QAccessible::Name), name);
        } else {
            QCOMPARE(access->text(QAccessible::Name), name);
        }
        QCOMPARE(access->text(QAccessible::Description), description);
    }

    // The spin button is one to a screen reader: its role, and its up and
    // down actions stepping the line as the arrows do.
    void spinButtonForAScreenReader()
    {
        Window w;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(w.find("SpinButton1"));
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::SpinBox);
        QAccessibleActionInterface* actions = access->actionInterface();
        QVERIFY(actions);
        const QStringList names = actions->actionNames();
        QVERIFY(names.contains(QAccessibleActionInterface::increaseAction()));
        QVERIFY(names.contains(QAccessibleActionInterface::decreaseAction()));
        w.setLine(2, "second");
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(w.current(), 2);
        QCOMPARE(w.field("Lbl1")->text(), QStringLiteral("second"));
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(w.current(), 1);
    }

    // What the user cannot see, a screen reader is not told of: the ruler
    // beneath the MDI client area, the hex view's picture beneath the text
    // view's, the label fields beneath the hex panel, the banner beneath the
    // help; each comes back when it shows again.
    void coveredControlsAreLeftOutForAScreenReader_data()
    {
        // The two lists are samples and need not name every control. A control hidden or covered
        // in the row's state belongs to leftOut, one in view to told.
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QStringList>("told");
        QTest::addRow("text view")
            << false << false << QStringList{"Label2", "Image_Hex", "FocusFrame"}
            << QStringList{"Lbl1", "Lbl2", "Lbl8", "Image_Text", "Panel2", "Image1"};
        // Compared with the text view the pictures change places: Image_Hex is now told, because
        // Image_Text no longer lies over it.
        QTest::addRow("hex view") << true << false << QStringList{"Label2", "Lbl2", "Lbl5", "Lbl8"}
                                  << QStringList{"LblHex", "Image_Hex", "Panel2", "LblZeile"};
        QTest::addRow("help shown")
            << false << true << QStringList{"Label2", "Image_Hex", "Panel2", "Image1"}
            << QStringList{"Lbl2", "Memo1", "Button2"};
    }
    void coveredControlsAreLeftOutForAScreenReader()
    {
        QFETCH(bool, hex);
        QFETCH(bool, help);
        QFETCH(QStringList, leftOut);
        QFETCH(QStringList, told);
        Window w;
        if (hex)
            w.find<QCheckBox>("CHex")->setChecked(true);
        if (help)
            w.find<QAction>("Help1")->trigger();
        // Every control a screen reader reaches from the window down.
        QStringList reached;
        // A std::function, since the lambda has to call itself by name. A failing check inside
        // returns from the current call only; the failure is recorded all the same, and the walk
        // goes on with the next sibling.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                QVERIFY(child);
                // Leaving children out renumbers the rest, so child() and indexOfChild() must skip
                // the same ones. If they disagreed, a screen reader would lose its place among the
                // siblings.
                QCOMPARE(node->indexOfChild(child), i);
                // A node without an object has no name to note, but its children are still
                // visited.
                if (child->object())
                    reached << child->object()->objectName();
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(w.form.get()));
        for (const QString& name : leftOut)
            QVERIFY2(!reached.contains(name), qPrintable(name));
        for (const QString& name : told)
            QVERIFY2(reached.contains(name), qPrintable(name));
        // Being reached is not enough: a control in the tree may still carry the invisible flag,
        // and a screen reader would then pass over it.
        for (const QString& name : told) {
            QAccessibleInterface* access =
                QAccessible::queryAccessibleInterface(w.find(name.toLatin1()));
            QVERIFY2(!access->state().invisible, qPrintable(name));
        }
    }

    // The control with the focus gets a frame that stands out on teal: a
    // yellow ring with a black line next to the control, drawn over the
    // window, following the focus and gone with a hidden control.
    void focusFrameFollowsTheFocus()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        auto* frame = w.form->findChild<QWidget*>("FocusFrame");
        QVERIFY(frame);
        for (const char* name : {"Lbl3", "CHex", "Button2", "cmbOutput"}) {
            QWidget* control = w.find(name);
            // Gives the focus for the reason a Tab key would, so the frame is tested for keyboard
            // use.
            control->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(frame->isVisible());
            const QRect around(control->mapTo(frame->parentWidget(), QPoint(0, 0)),
                               control->size());
            // The frame reaches 3 pixels beyond the control on each side, so a field of 65 by 23
            // gets a frame of 71 by 29.
            QCOMPARE(frame->geometry(), around.adjusted(-3, -3, 3, 3));
            const QImage picture = w.form->grab().toImage();
            // The frame's position counts from its parent, while the grabbed picture shows the
            // whole form, so the corner is mapped before pixels are read.
            const QPoint origin = frame->parentWidget()->mapTo(w.form.get(), frame->pos());
            // Halfway down the left side, column 0 is the outer edge of the ring and column 2 the
            // last one before the control.
            QCOMPARE(QColor(picture.pixel(origin + QPoint(0, frame->height() / 2))),
                     QColor(255, 255, 0));
            QCOMPARE(QColor(picture.pixel(origin + QPoint(2, frame->height() / 2))),
                     QColor(0, 0, 0));
        }
        // The hex view hides Lbl9 under the caret.
        w.find("Lbl9")->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(frame->isVisible());
        w.find<QCheckBox>("CHex")->setChecked(true);
        // Checked at once, without polling: the frame must not linger for even one event round
        // where a field used to be.
        QVERIFY(!frame->isVisible());
    }

    // The keys: F1 shows the help, which then scrolls by Page Down; Page
    // Down and Up in a field step lines; Ctrl+L goes into the line number,
    // its text selected.
    void keysOfTheWindow()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        auto* memo = w.find<QPlainTextEdit>("Memo1");
        w.find("Lbl1")->setFocus();
        // The key goes to whatever has the focus, here Lbl1, and still has to open the help, so F1
        // works from inside a field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QVERIFY(memo->isVisible());
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->verticalScrollBar()->value(), 0);
        QTest::keyClick(memo, Qt::Key_PageDown);
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        QTest::keyClick(memo, Qt::Key_F1);
        QVERIFY(!memo->isVisible());

        auto* field = w.find<QLineEdit>("Lbl4");
        field->setFocus();
        QTest::keyClicks(field, "Gain");
        QTest::keyClick(field, Qt::Key_PageDown);
        QCOMPARE(w.find<QLineEdit>("LblZeile")->text(), QStringLiteral("2"));
        QCOMPARE(field->text(), QString());
        // Page Up on the number pad carries this modifier, and the field must take it like the
        // plain key.
        QTest::keyClick(field, Qt::Key_PageUp, Qt::KeypadModifier);
        QCOMPARE(w.find<QLineEdit>("LblZeile")->text(), QStringLiteral("1"));
        QCOMPARE(field->text(), QStringLiteral("Gain"));

        QTest::keyClick(field, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w.find("LblZeile"));
        QCOMPARE(w.find<QLineEdit>("LblZeile")->selectedText(), QStringLiteral("1"));
    }

    void tabOrder()
    {
        QFETCH(bool, hex);
        QFETCH(bool, portOpen);
        QFETCH(QStringList, order);
        Window w(portOpen ? Ports{{.name = "Test Out"}} : NoPorts);
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // This row has hex set to false, so the box is switched on here and off again by the next
        // statement. In the other text view rows that statement changes nothing.
        if (QTest::currentDataTag() == QByteArray("hex view and back"))
            w.find<QCheckBox>("CHex")->setChecked(true);
        w.find<QCheckBox>("CHex")->setChecked(hex);
        w.find("Button1")->setFocus();
        QStringList seen;
        for (qsizetype i = 0; i < order.size(); ++i) {
            // Each Tab is sent to the control reached by the one before. The route is collected
            // and compared as a whole, so a failure shows where the order departs from the list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << w.focusName();
        }
        QCOMPARE(seen, order);
    }

    // The number selects a case in the switch of the test. Every way out of a field must end in
    // the same stored line.
    void leavingAFieldStoresTheLine_data()
    {
        QTest::addColumn<int>("how");
        QTest::addRow("Tab") << 0;
        QTest::addRow("Shift+Tab") << 1;
        QTest::addRow("click into another field") << 2;
        QTest::addRow("click on a button") << 3;
        QTest::addRow("click into the line number") << 4;
        QTest::addRow("click into the help panel") << 5;
    }
    void leavingAFieldStoresTheLine()
    {
        QFETCH(int, how);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // Opening the help moves the focus to Memo1; the click into Lbl2 afterwards brings it back
        // before the typing starts.
        w.find<QAction>("Help1")->trigger(); // shows the help panel for its row
        w.clickInto("Lbl2");
        QTest::keyClicks(w.field("Lbl2"), QStringLiteral("ab  "));
        QCOMPARE(w.line(1), padded("")); // typing alone stores nothing
        switch (how) {
        case 0:
            QTest::keyClick(w.field("Lbl2"), Qt::Key_Tab);
            break;
        case 1:
            // Keyboards deliver Shift+Tab as the key Backtab with Shift held, so the test sends it
            // in that form.
            QTest::keyClick(w.field("Lbl2"), Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case 2:
            w.clickInto("Lbl7");
            break;
        case 3:
            QTest::mouseClick(w.find("B_SaveTextFile"), Qt::LeftButton);
            break;
        case 4:
            w.clickInto("LblZeile");
            break;
        case 5:
            w.clickInto("Memo1");
            break;
        }
        // The store hangs on the loss of the focus, so it is first made certain that the focus has
        // left the field.
        QVERIFY(w.focusName() != QStringLiteral("Lbl2"));
        // Lbl2 begins in column 8, behind the seven columns of Lbl1, hence seven blanks in front
        // of "ab". The two blanks typed after it merge into the padding.
        QCOMPARE(w.line(1), padded("       ab"));
        QCOMPARE(w.field("Lbl2")->text(), QStringLiteral("ab")); // trailing blanks gone
        // The button clicked is "Save to Text File": its dialog, cancelled, is
        // the only box.
        const qsizetype dialogs = how == 3 ? 1 : 0;
        QCOMPARE(w.prompts.texts(RecordingPrompts::Box::SaveFile).size(), dialogs);
        QCOMPARE(w.prompts.shown.size(), dialogs);
    }

    // The counterpart of leavingAFieldStoresTheLine: none of these actions counts as leaving the
    // field, so nothing may be stored and no text trimmed.
    void focusStaysWithoutAStore_data()
    {
        QTest::addColumn<int>("how");
        QTest::addRow("click into the same field") << 0;
        QTest::addRow("click on a picture") << 1;
        QTest::addRow("click on a panel") << 2;
        QTest::addRow("click on a heading label") << 3;
        QTest::addRow("another window becomes active") << 4;
        QTest::addRow("a menu opens and closes") << 5;
    }
    void focusStaysWithoutAStore()
    {
        QFETCH(int, how);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.clickInto("Lbl3");
        QTest::keyClicks(w.field("Lbl3"), QStringLiteral("xy "));
        // Declared outside the switch, so that the second window still exists while the checks at
        // the end run.
        QWidget other;
        switch (how) {
        case 0:
            w.clickInto("Lbl3");
            break;
        case 1:
            QTest::mouseClick(w.find("Image_Text"), Qt::LeftButton, {}, QPoint(100, 50));
            break;
        case 2:
            QTest::mouseClick(w.find("Panel2"), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case 3:
            QTest::mouseClick(w.find("Label4"), Qt::LeftButton);
            break;
        case 4:
            // The field loses the focus with its window and gets it back with it. That is a change
            // of window and not a way out of the field.
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            w.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
            break;
        case 5: {
            auto* menu = w.find<QMenu>("File1");
            // popup() returns at once, where exec() would hold the test until somebody closed the
            // menu.
            menu->popup(w.form->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            menu->close();
            QTest::qWait(0);
            break;
        }
        }
        QCOMPARE(w.focusName(), QStringLiteral("Lbl3"));
        QCOMPARE(w.line(1), padded(""));
        // The trailing blank is the telling part: a store would have trimmed the field to "xy".
        QCOMPARE(w.field("Lbl3")->text(), QStringLiteral("xy "));
    }

    // A character the code page cannot hold never enters a field, so what a
    // field shows is what a store keeps; the hint at the field says why.
    void typedCharactersBecomeCodePageBytes_data()
    {
        // The refused column names the character the hint must mention, and is empty where no hint
        // may appear.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refused");
        // Windows-1252 has the euro sign and the accented e but no omega, so the middle character
        // is dropped and the other two go in.
        QTest::addRow("label") << "Lbl1" << QString::fromUcs4(U"\u20ac\u03a9\u00e9")
                               << QStringLiteral("\u20ac\u00e9") << QStringLiteral("\u03a9");
        // This character takes two UTF-16 units. It has to be refused as a whole, without leaving
        // half of it in the field.
        QTest::addRow("outside the plane") << "Lbl2" << QString::fromUcs4(U"a\U0001F3B9b") << "ab"
                                           << QString::fromUcs4(U"\U0001F3B9");
        QTest::addRow("hex field")
            << "LblHex" << QString::fromUcs4(U"F0\u0100") << "F0" << QStringLiteral("\u0100");
        // Both letters lie above U+00FF and yet belong to Windows-1252, so a test for codes below
        // 256 would wrongly refuse them.
        QTest::addRow("all in the code page") << "Lbl3" << QStringLiteral("\u0160\u0178")
                                              << QStringLiteral("\u0160\u0178") << QString();
    }
    void typedCharactersBecomeCodePageBytes()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, refused);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // The tooltip belongs to the application, so a hint from an earlier row could still be
        // showing and spoil the check for an empty one.
        QToolTip::hideText();
        const QByteArray name = field.toLatin1();
        if (field == "LblHex")
            w.find<QCheckBox>("CHex")->setChecked(true);
        w.clickInto(name.constData());
        typeCharacters(w.field(name.constData()), typed);
        QCOMPARE(w.field(name.constData())->text(), shown);
        if (refused.isEmpty())
            QVERIFY(QToolTip::text().isEmpty());
        else
            QCOMPARE(QToolTip::text(),
                     korvan::ui::EditField::refusedHint(refused.toUcs4().front()));
        QTest::keyClick(w.field(name.constData()), Qt::Key_Tab);
        const std::string stored = w.line(1);
        // Searched for anywhere in the line, because the column depends on which field was typed
        // into. The comparison is made in code page bytes, as the line holds them.
        QVERIFY(stored.find(korvan::ui::toWindows1252(shown)) != std::string::npos);
        // A question mark is the usual substitute when a conversion loses a character, and none
        // was typed.
        QVERIFY(stored.find('?') == std::string::npos);
    }

    // Pasted text with a character outside the code page is refused whole.
    void pasteOutsideTheCodePage()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.clickInto("Lbl1");
        QTest::keyClicks(w.field("Lbl1"), "Vol");
        QApplication::clipboard()->setText(QString::fromUcs4(U"x\u03a9y"));
        // If the paste were filtered character by character, as typing is, the field would read
        // "Volxy" here.
        w.field("Lbl1")->paste();
        QCOMPARE(w.field("Lbl1")->text(), QStringLiteral("Vol"));
    }

    void everyLoadedByteComesBackUnchanged_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addRow("text view") << false;
        QTest::addRow("hex view") << true;
    }
    void everyLoadedByteComesBackUnchanged()
    {
        // Each byte sits inside a field of a loaded line, is shown, and is
        // stored again from the real edit field.
        QFETCH(bool, hex);
        Window w;
        QList<int> changed;
        for (int b = 0; b < 256; ++b) {
            // The byte stands between two letters, so that it is never the last character of the
            // field, where a blank would be taken for padding and trimmed.
            std::string text{'A', static_cast<char>(b), 'Z'};
            // The 72nd column decides the view: "$" brings the line up in the hex view, a blank in
            // the text view.
            text = korvan::PadTo(text, 71) + (hex ? "$" : " ");
            w.form->lines().loadLines({TextLine::fromText(text)});
            QCOMPARE(w.hexView(), hex);
            // Writes the shown fields back into the current line, which closes the round from line
            // to field and back.
            w.form->lines().JustifyLbl();
            // Bytes that came back different are collected and compared after the loop, so one run
            // lists them all and does not stop at the first.
            if (w.line(1) != text)
                changed << b;
        }
        QCOMPARE(changed, QList<int>());
    }

    void aLoadedNulSurvivesEditingAnotherField()
    {
        // Lbl1 holds "Nu", NUL, "l1" and two NULs; Lbl2 two NULs and "xyz".
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // The lengths 7 and 5 are given because the literals contain NULs, at which a plain C
        // string would end. Seven characters fill Lbl1 exactly, so the second part starts in Lbl2.
        const std::string loaded = padded(std::string("Nu\0l1\0\0", 7) + std::string("\0\0xyz", 5));
        w.form->lines().loadLines({TextLine::fromText(loaded)}, 1);
        // Shown as a visible stand-in, which a field can hold.
        QCOMPARE(w.field("Lbl1")->text(), QStringLiteral("Nu\u2400l1\u2400\u2400"));
        QCOMPARE(w.field("Lbl2")->text(), QStringLiteral("\u2400\u2400xyz"));
        w.clickInto("Lbl6");
        QTest::keyClicks(w.field("Lbl6"), "Vol");
        QTest::keyClick(w.field("Lbl6"), Qt::Key_Tab);
        std::string expected = loaded;
        // Offset 34 is where Lbl6 begins: four fields of 7 columns and one of 6 come before it.
        // Everything else, NULs included, must be as loaded.
        expected.replace(34, 3, "Vol");
        QCOMPARE(QByteArray::fromStdString(w.line(1)), QByteArray::fromStdString(expected));
    }

    void switchingViews()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // Text to hex, by a click: two letters in each of the first two fields.
        w.clickInto("Lbl1");
        QTest::keyClicks(w.field("Lbl1"), QStringLiteral("ab"));
        w.clickInto("Lbl2");
        QTest::keyClicks(w.field("Lbl2"), QStringLiteral("cd"));
        QTest::mouseClick(w.find("CHex"), Qt::LeftButton);
        QVERIFY(w.hexView());
        QCOMPARE(w.field("LblHex")->text(), QStringLiteral("ab     cd"));
        // Lbl1 fills its seven columns, so "cd" follows after five blanks. Switching to hex puts
        // "$" in the 72nd column and leaves the other 71 alone.
        QCOMPARE(w.line(1), padded("ab     cd").substr(0, 71) + "$");

        // Hex to text: 20 characters split into the fields' column ranges.
        w.field("LblHex")->setFocus();
        w.field("LblHex")->setText(QString());
        QTest::keyClicks(w.field("LblHex"), QStringLiteral("0123456789ABCDEFGHIJ"));
        QTest::mouseClick(w.find("CHex"), Qt::LeftButton);
        QVERIFY(w.textView());
        QCOMPARE(w.field("Lbl1")->text(), QStringLiteral("0123456"));
        QCOMPARE(w.field("Lbl2")->text(), QStringLiteral("789ABCD"));
        QCOMPARE(w.field("Lbl3")->text(), QStringLiteral("EFGHIJ"));
        QCOMPARE(w.field("Lbl4")->text(), QString());
        // Back in the text view the "$" is gone and the last column is padding again.
        QCOMPARE(w.line(1), padded("0123456789ABCDEFGHIJ"));
    }

    void programWritesOfTheHexBoxToggle_data()
    {
        QTest::addColumn<int>("how");
        QTest::addRow("the program sets the box") << 0;
        QTest::addRow("Space on the focused box") << 1;
    }
    void programWritesOfTheHexBoxToggle()
    {
        QFETCH(int, how);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // Set without focus or keys, so no field is left on the way. The toggle itself must fetch
        // the text from the fields and store it.
        w.field("Lbl1")->setText(QStringLiteral("F0 7F"));
        auto* box = w.find<QCheckBox>("CHex");
        if (how == 0) {
            box->setChecked(true);
        } else {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        QVERIFY(w.hexView());
        QCOMPARE(w.line(1), padded("F0 7F").substr(0, 71) + "$");
        // A check box reports a change only when its state really differs. If this call toggled
        // again, the line would lose its "$".
        box->setChecked(true); // the same state: nothing happens
        QVERIFY(w.hexView());
        QCOMPARE(w.line(1).back(), '$');
    }

    void movingOntoALoadedHexLine()
    {
        // Columns 70-71 of a loaded hex line become blanks once it is shown
        // from the text view; every other column stays.
        Window w;
        // 69 columns of padded hex digits put "x" in column 70, "y" in column 71 and "$" in column
        // 72.
        const std::string hexLine = korvan::PadTo("F0 41 10 42 12 40 00 7F 00 41 F7", 69) + "xy$";
        w.setLine(2, hexLine);
        auto* spin = w.find("SpinButton1");
        QTest::mouseClick(spin, Qt::LeftButton, {}, UpArrow);
        QCOMPARE(w.current(), 2);
        QVERIFY(w.hexView());
        QCOMPARE(w.line(2), hexLine.substr(0, 69) + "  $");
        QCOMPARE(w.field("LblHex")->text(), QStringLiteral("F0 41 10 42 12 40 00 7F 00 41 F7"));
        QTest::mouseClick(spin, Qt::LeftButton, {}, DownArrow);
        QVERIFY(w.textView());
        QCOMPARE(w.line(1), padded(""));
    }

    void aFieldHiddenUnderTheCaretStoresNothing()
    {
        // The field being edited disappears when the spin button brings up a
        // hex line. The step stores the line that is left; hiding the field
        // stores nothing more, so column 69 of the hex line stays, and no
        // field hidden under the hex panel takes the typing: the hex field
        // in its place does.
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // "Q" stands in column 69, one past the 68 that LblHex can hold, so it does not depend on
        // the field's text. Columns 70 and 71 are already blank, so showing the line must leave it
        // entirely unchanged.
        const std::string hexLine = korvan::PadTo("F0 F7", 68) + "Q  $";
        w.setLine(2, hexLine);
        w.clickInto("Lbl1");
        QTest::keyClicks(w.field("Lbl1"), QStringLiteral("ab"));
        QTest::mouseClick(w.find("SpinButton1"), Qt::LeftButton, {}, UpArrow);
        QVERIFY(w.hexView());
        QCOMPARE(w.line(1), padded("ab"));
        QCOMPARE(w.line(2), hexLine);
        QCOMPARE(w.focusName(), QStringLiteral("LblHex"));
        QCOMPARE(w.line(2), hexLine);
        // When a focused widget is hidden, Qt passes the focus along the tab chain, which would
        // lead to Lbl2. Typing shows that the keys end up in the hex field and not there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zz"));
        QCOMPARE(w.field("Lbl2")->text(), QString());
        QVERIFY(w.field("LblHex")->text().contains(QStringLiteral("zz")));
        QVERIFY(w.prompts.shown.isEmpty());
    }

    void spinButtonSteps()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        auto* spin = w.find("SpinButton1");
        // A field being edited keeps the focus; its text is stored by the step.
        w.clickInto("Lbl4");
        QTest::keyClicks(w.field("Lbl4"), QStringLiteral("knob4"));
        QTest::mouseClick(spin, Qt::LeftButton, {}, UpArrow);
        QCOMPARE(w.current(), 2);
        QCOMPARE(w.field("LblZeile")->text(), QStringLiteral("2"));
        QCOMPARE(w.focusName(), QStringLiteral("Lbl4"));
        // The 21 blanks are the three fields before Lbl4, seven columns each.
        QCOMPARE(w.line(1), padded(std::string(21, ' ') + "knob4"));
        QCOMPARE(w.field("Lbl4")->text(), QString());

        QTest::mouseClick(spin, Qt::LeftButton, {}, DownArrow);
        QCOMPARE(w.current(), 1);
        // On line 1 the down arrow does nothing at all, not even a store.
        QTest::keyClicks(w.field("Lbl4"), QStringLiteral("zz"));
        QTest::mouseClick(spin, Qt::LeftButton, {}, DownArrow);
        QCOMPARE(w.current(), 1);
        QCOMPARE(w.line(1), padded(std::string(21, ' ') + "knob4"));
        QCOMPARE(w.field("Lbl4")->text(), QStringLiteral("knob4zz"));

        // The up arrow reaches line 100 whatever the line count, and stops there.
        w.goTo(99);
        QTest::mouseClick(spin, Qt::LeftButton, {}, UpArrow);
        QCOMPARE(w.current(), 100);
        QTest::mouseClick(spin, Qt::LeftButton, {}, UpArrow);
        QCOMPARE(w.current(), 100);
        QVERIFY(w.prompts.shown.isEmpty());
    }

    void heldSpinArrow()
    {
        // Holding the up arrow on line 1 for 650 ms: steps at 400, 500 and
        // 600 ms and one on release, so line 5 is active.
        Window w;
        // With the timer stepped by hand the outcome does not depend on how fast the machine runs
        // the test.
        SteppedTimer* clock = w.steppedSpinTimer();
        auto* spin = w.find("SpinButton1");
        spinMouse(spin, QEvent::MouseButtonPress, UpArrow);
        // The press alone does not step; the first step comes with the clock or with the release.
        QCOMPARE(w.current(), 1);
        clock->advance(650);
        QCOMPARE(w.current(), 4);
        spinMouse(spin, QEvent::MouseButtonRelease, UpArrow);
        QCOMPARE(w.current(), 5);
        QCOMPARE(w.field("LblZeile")->text(), QStringLiteral("5"));
    }

    // The rows follow one rule: the number is limited to the range from 1 to the line count, and
    // to 1 if nothing is loaded. Letters count as the line one is on, which is then limited too:
    // "abc" stays on 7 of 40 but goes from 52 to 40. An empty typed text means the number is left
    // as it is.
    void typedLineNumbers_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("enter"); // Enter in place of Tab
        QTest::addRow("nothing loaded") << 0 << 1 << QStringLiteral("50") << 1 << false;
        QTest::addRow("above the count") << 40 << 1 << QStringLiteral("250") << 40 << false;
        QTest::addRow("within the count") << 40 << 1 << QStringLiteral("17") << 17 << false;
        QTest::addRow("within the count, Enter") << 40 << 1 << QStringLiteral("17") << 17 << true;
        QTest::addRow("above the count, Enter") << 40 << 3 << QStringLiteral("99") << 40 << true;
        QTest::addRow("letters, Enter") << 40 << 7 << QStringLiteral("abc") << 7 << true;
        QTest::addRow("zero") << 40 << 5 << QStringLiteral("0") << 1 << false;
        QTest::addRow("negative") << 40 << 5 << QStringLiteral("-5") << 1 << false;
        // A leading "$" makes the number hexadecimal: $1F is 16 + 15 = 31.
        QTest::addRow("hex prefix") << 40 << 1 << QStringLiteral("$1F") << 31 << false;
        QTest::addRow("letters on line 7") << 40 << 7 << QStringLiteral("abc") << 7 << false;
        QTest::addRow("letters on line 52") << 40 << 52 << QStringLiteral("abc") << 40 << false;
        QTest::addRow("unchanged above the count") << 40 << 52 << QString() << 40 << false;
        QTest::addRow("unchanged, nothing loaded") << 0 << 52 << QString() << 1 << false;
    }
    void typedLineNumbers()
    {
        QFETCH(int, lineCount);
        QFETCH(int, from);
        QFETCH(QString, typed);
        QFETCH(int, to);
        QFETCH(bool, enter);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.form->lines().setLineCount(lineCount);
        w.goTo(from);
        w.clickInto("LblZeile");
        // A click selects the whole number, so typing replaces it.
        QCOMPARE(w.field("LblZeile")->selectedText(), QString::number(from));
        if (!typed.isEmpty())
            QTest::keyClicks(w.field("LblZeile"), typed);
        QTest::keyClick(w.field("LblZeile"), enter ? Qt::Key_Return : Qt::Key_Tab);
        QCOMPARE(w.current(), to);
        QCOMPARE(w.field("LblZeile")->text(), QString::number(to));
        if (enter) {
            // The caret stays, the number marked for the next one.
            QCOMPARE(w.focusName(), QStringLiteral("LblZeile"));
            QCOMPARE(w.field("LblZeile")->selectedText(), QString::number(to));
        }
    }

    void helpPanel()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        auto* help = w.find<QAction>("Help1");
        auto* memo = w.find<QPlainTextEdit>("Memo1");
        help->trigger();
        QVERIFY(help->isChecked());
        QVERIFY(memo->isVisible());
        // The two rectangles can be compared directly because both controls have ClientArea as
        // their parent.
        QVERIFY(memo->geometry().contains(w.find("Panel2")->geometry())); // covers the banner
        // The help text takes the keys, to scroll it.
        QCOMPARE(w.focusName(), QStringLiteral("Memo1"));
        help->trigger();
        QVERIFY(!help->isChecked());
        QVERIFY(!memo->isVisible());

        QVERIFY(memo->isReadOnly());
        // Each line of the help text is one block, so the last has index 80. A line added to or
        // taken from the text shifts the indices used below.
        QCOMPARE(memo->document()->blockCount(), 81);
        const QStringList lines = memo->toPlainText().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("*** Korvan Text Editor ***"));
        QCOMPARE(
            lines.at(11),
            QStringLiteral(
                " - Each field of the data entry line can be edited, including the line number"));
        QCOMPARE(lines.at(12), QStringLiteral("   field for direct line addressing."));
        QCOMPARE(
            lines.at(44),
            QStringLiteral(
                " - If more than on MIDI output port is available in your system you may select"));
        // A hex run must be complete MIDI messages; the panel says so.
        QVERIFY(lines.filter(QStringLiteral("complete MIDI messages")).size() == 1);
        QCOMPARE(lines.at(79), QString());
        QVERIFY(!lines.at(80).isEmpty());
    }

    // Ctrl+End and Ctrl+Home move to the end and the start of the help text.
    void helpPanelKeys()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.find<QAction>("Help1")->trigger();
        auto* memo = w.find<QPlainTextEdit>("Memo1");
        QScrollBar* bar = memo->verticalScrollBar();
        memo->setFocus();
        // The text has to be longer than the panel; if it fitted, the scroll bar could not move
        // and the checks of its value would prove nothing.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(memo->textCursor().atEnd());
        // Scrolled down so that the end, where the caret stands, is in view.
        QVERIFY(bar->value() > bar->maximum() / 2);
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->document()->blockCount(), 81); // nothing typed into it

        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QVERIFY(memo->textCursor().atStart());
        QCOMPARE(bar->value(), 0);
    }

    void aboutBox()
    {
        Window w;
        w.find<QAction>("About1")->trigger();
        QCOMPARE(w.prompts.shown.size(), 1);
        QCOMPARE(w.prompts.shown[0].box, RecordingPrompts::Box::Information);
        const QString text = w.prompts.shown[0].text;
        // The lines of the box are divided by a carriage return alone, so the split below goes by
        // that character, and a line feed must not slip in.
        QVERIFY(!text.contains(u'\n'));
        const QStringList lines = text.split(u'\r');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], QStringLiteral("Programm written by"));
        QVERIFY(!lines[3].isEmpty());
        QCOMPARE(lines[4], QString());
        QVERIFY(lines[5].startsWith(QStringLiteral("for ")));
    }

    void anErrorInAHandlerReachesTheDefaultErrorBox()
    {
        // The About handler fails; the guard shows the error and the window
        // carries on with the next event.
        Window w;
        w.prompts.failInformation = true;
        w.find<QAction>("About1")->trigger();
        // The failed information box is recorded too, so it comes first in the list and the error
        // box second.
        QCOMPARE(w.prompts.shown.size(), 2);
        QCOMPARE(w.prompts.shown[1].box, RecordingPrompts::Box::DefaultError);
        QCOMPARE(w.prompts.shown[1].text, QStringLiteral("Information box failed"));
        // A second action shows that the failure ended with its own handler and the window still
        // reacts.
        w.find<QAction>("Help1")->trigger();
        QVERIFY(w.find("Memo1")->isVisible());
    }

    void closingTheWindowRunsFormClose_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::addRow("E&xit") << true;
        QTest::addRow("close box") << false;
    }
    void closingTheWindowRunsFormClose()
    {
        QFETCH(bool, byMenu);
        Window w;
        QSignalSpy formClose(w.form.get(), &TForm01::formClosing);
        // The action has to happen inside the running event loop, so it is queued here and runs
        // once exec() starts. exec() returns before w goes out of scope, which makes capturing it
        // by reference possible.
        QTimer::singleShot(0, w.form.get(), [&w, byMenu] {
            if (byMenu)
                w.find<QAction>("Exit1")->trigger();
            else
                w.form->close();
        });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // only if it never ends
        // A result of 0 means that the application ended by the action, since the timer above
        // would make it 99.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(formClose.count(), 1);
        QVERIFY(!w.form->isVisible());
    }

    // Button2 ends the event loop directly and leaves the window open, unlike the menu item and
    // the close box, which go through formClosing.
    void exitButtonEndsWithoutFormClose_data()
    {
        // Holds the key to press, with 0 standing for a mouse click.
        QTest::addColumn<int>("key");
        QTest::addRow("click") << 0;
        QTest::addRow("Space") << int(Qt::Key_Space);
        QTest::addRow("Enter") << int(Qt::Key_Return);
    }
    void exitButtonEndsWithoutFormClose()
    {
        QFETCH(int, key);
        Window w;
        QSignalSpy formClose(w.form.get(), &TForm01::formClosing);
        QTimer::singleShot(0, w.form.get(), [&w, key] {
            auto* exit = w.find<QPushButton>("Button2");
            if (key == 0) {
                QTest::mouseClick(exit, Qt::LeftButton);
            } else {
                // A key press works the button only while it has the focus, which a mouse click
                // does not need.
                exit->setFocus();
                QTest::keyClick(exit, Qt::Key(key));
            }
        });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(formClose.count(), 0);
        QVERIFY(w.form->isVisible()); // ended, not closed
    }
};

// Runs the slots of TestForm with the given command line and returns 0 if they pass. The tests
// create widgets and qExec makes no application object, so a QApplication must exist before the
// call.
int runFormTests(int argc, char** argv)
{
    TestForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form.moc"
