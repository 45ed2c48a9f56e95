// The shared window suite (tests/window) over the Qt window.

#include "WindowDriver.h"

#include "SimulatedMidiSystem.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/Korvanp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace korvan::test {
namespace {

// Runs the shared window tests against a real Qt window. make() builds and shows the form, and has
// to come first because the other calls reach into it. Input methods look up a control by object
// name, or take the focused one, and send it Qt events; query methods read the widgets back
// directly. Work that the form posts is run by settle(), while ended() runs a short event loop to
// see whether the program is finishing.
class QtWindowDriver : public WindowDriver {
public:
    void make(Prompts& prompts, MidiSystem& midi, form::PortMemory& memory) override
    {
        m_form = std::make_unique<ui::TForm01>(prompts, midi, memory, m_windows);
        m_form->show();
        m_form->activateWindow();
        // type(), pressTab() and pressEnter() send to the application's focus widget, which is
        // null until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }

    void click(const std::string& control) override
    {
        QWidget* widget = find<QWidget>(control);
        // A button is clicked at its centre, QTest's default; other widgets are clicked near their
        // top left corner.
        if (qobject_cast<QAbstractButton*>(widget))
            QTest::mouseClick(widget, Qt::LeftButton);
        else
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
    }
    void choose(const std::string& item) override { find<QAction>(item)->trigger(); }
    void type(const std::string& text) override
    {
        // Each character as an input method brings it, keys or not.
        for (const char32_t c : QString::fromStdString(text).toUcs4()) {
            // Splitting by code point keeps a character outside the BMP whole: U+1D11E arrives as
            // one event carrying two UTF-16 units.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                            QString::fromUcs4(&c, 1));
            // The focus is looked up again for each character, so if a handler moves it midway,
            // the rest goes to the new control.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    }
    void pressTab() override { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    void pressEnter() override { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
    void pressKey(const std::string& chord) override
    {
        const QKeyCombination key =
            QKeySequence::fromString(QString::fromStdString(chord), QKeySequence::PortableText)[0];
        // With no control focused, the key goes to the window itself.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : m_form.get(), key.key(), key.keyboardModifiers());
    }
    void request(Request request) override
    {
        if (request == Request::SessionEnd) {
            // The call stands left of || so that the form is asked each time, even after an
            // earlier request has already set the flag.
            m_sessionEnded = m_form->sessionEnding(true) || m_sessionEnded;
            return;
        }
        // As the desktop delivers its close request, to the platform window.
        QCloseEvent close;
        QCoreApplication::sendEvent(m_form->windowHandle(), &close);
    }
    void spin(bool up) override
    {
        QWidget* spin = find<QWidget>("SpinButton1");
        // The height picks the direction: y = 4 presses for up, y = 17 for down.
        const QPoint at(10, up ? 4 : 17);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, spin->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(spin, &event);
        }
    }
    void pick(int entry) override
    {
        // With the keyboard, as the user does.
        auto* list = find<QComboBox>("cmbOutput");
        list->setFocus();
        // From entry 0 to entry 2 this takes two Down keys. The step limit ends the loop when the
        // entry does not exist or the selection refuses to move.
        for (int steps = 0; list->currentIndex() != entry && steps < list->count(); ++steps)
            QTest::keyClick(list, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    }
    void settle() override
    {
        QtMessageWindows::deliverAllPending();
        QCoreApplication::processEvents();
    }

    std::string text(const std::string& control) const override
    {
        QWidget* widget = find<QWidget>(control);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return edit->text().toStdString();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            return memo->toPlainText().toStdString();
        // A control that is neither a line edit nor a memo reads as empty text, without a test
        // failure.
        return {};
    }
    std::vector<std::string> listEntries() const override
    {
        auto* list = find<QComboBox>("cmbOutput");
        std::vector<std::string> entries;
        for (int i = 0; i < list->count(); ++i)
            entries.push_back(list->itemText(i).toStdString());
        return entries;
    }
    int selectedEntry() const override { return find<QComboBox>("cmbOutput")->currentIndex(); }
    bool shown(const std::string& control) const override
    {
        return find<QWidget>(control)->isVisible();
    }
    bool enabled(const std::string& name) const override
    {
        // Menu items are tried first, with findChild rather than find(), because a miss here only
        // means that the name belongs to a widget.
        if (auto* item = m_form->findChild<QAction*>(QString::fromStdString(name)))
            return item->isEnabled();
        return find<QWidget>(name)->isEnabled();
    }
    bool checked(const std::string& name) const override
    {
        if (auto* item = m_form->findChild<QAction*>(QString::fromStdString(name)))
            return item->isChecked();
        return find<QAbstractButton>(name)->isChecked();
    }
    std::string focus() const override
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string();
    }
    std::string caption() const override { return m_form->windowTitle().toStdString(); }
    LineEditor& lines() override { return m_form->lines(); }
    bool ended() override
    {
        if (m_sessionEnded || !m_form->isVisible())
            return true;
        // An end of the program, posted, ends this loop with 0 (or, handled
        // already, makes it return at once).
        QEventLoop loop;
        // Exit code 7 marks the timeout: if nothing ends the loop within 20 ms, the program is
        // still running and the result is false.
        QTimer::singleShot(20, &loop, [&loop] { loop.exit(7); });
        return loop.exec() != 7;
    }

    void recordPaints() override
    {
        m_paints.clear();
        // Only controls that exist at this moment get the filter; ones created later go
        // unrecorded.
        m_form->installEventFilter(&m_paintRecorder);
        for (QWidget* control : m_form->findChildren<QWidget*>())
            control->installEventFilter(&m_paintRecorder);
    }
    std::vector<Paint> paints() const override { return m_paints; }

private:
    // Notes each paint of the window and its controls with what it showed.
    class PaintRecorder : public QObject {
    public:
        explicit PaintRecorder(QtWindowDriver& driver) : m_driver(driver) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                const QWidget& form = *m_driver.m_form;
                // An empty name stands for the window itself. The filter runs before the widget
                // handles the event, so cursor and title are those at the start of the paint.
                m_driver.m_paints.push_back(
                    {watched == &form ? std::string() : watched->objectName().toStdString(),
                     form.testAttribute(Qt::WA_SetCursor) &&
                         form.cursor().shape() == Qt::WaitCursor,
                     form.windowTitle().toStdString(), std::chrono::steady_clock::now()});
            }
            // False passes the event on, so the widget still paints.
            return false;
        }

    private:
        QtWindowDriver& m_driver;
    };

    // A control of another type counts as missing too: the test is marked failed and null is
    // returned.
    template <typename T> T* find(const std::string& name) const
    {
        T* found = m_form->findChild<T*>(QString::fromStdString(name));
        if (!found)
            ADD_FAILURE() << "no control " << name;
        return found;
    }

    // Declared before the form that is given it, so it is destroyed after the form.
    QtMessageWindows m_windows;
    std::unique_ptr<ui::TForm01> m_form;
    bool m_sessionEnded = false;

    std::vector<Paint> m_paints;
    PaintRecorder m_paintRecorder{*this};
};

} // namespace

std::unique_ptr<WindowDriver> makeWindowDriver()
{
    return std::make_unique<QtWindowDriver>();
}

} // namespace korvan::test

int main(int argc, char** argv)
{
    // The window's settings stay in a folder of the test's own.
    QTemporaryDir settings;
    // Set before any window exists, so that settings are looked up there from the start.
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
