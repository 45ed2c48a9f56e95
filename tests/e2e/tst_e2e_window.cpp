// The editor window over the machine's real MIDI system, against a JACK
// server of our own (dummy driver) and jack_midi_dump as the receiver: the
// port list shows the receiver, and "Send to MIDI" delivers the active text
// line's telegram to it byte for byte; ports that come and go (the chosen
// one waited for, others only listed), a send right after a switch, the
// wheel over the port list, the port remembered between runs, and a server
// that stops answering.

#include "JackRig.h"
#include "RecordingPrompts.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/EditField.h"
#include "ui/Korvanp.h"

#include "lines/TextLine.h"
#include "midi/MidiOut.h"
#include "midihost/HostMidiSystem.h"
#include "telegram/Telegram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace korvan::test;
using korvan::ui::TForm01;

namespace {

// Picks the entry that shows `text` with the keyboard, as the user does.
bool pick(QComboBox* list, const QString& text)
{
    const int entry = list->findText(text);
    if (entry < 0)
        return false;
    list->setFocus();
    for (int steps = 0; list->currentIndex() != entry && steps < list->count(); ++steps)
        QTest::keyClick(list, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
    return list->currentIndex() == entry;
}

// The telegram of a text line whose first label field holds `label`.
QByteArray telegramOfLabel(const std::string& label)
{
    const korvan::TextTelegram telegram =
        korvan::BuildTextTelegram(korvan::TextLine::fromText(label));
    return QByteArray(reinterpret_cast<const char*>(telegram.data()), qsizetype(telegram.size()));
}

// One notch of the wheel, as the window system delivers it, with the pointer
// over the middle of `widget`.
void wheelNotchDown(QWidget* widget)
{
    const QPointF at(widget->rect().center());
    QWheelEvent notch(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&notch);
    qApp->notify(widget, &notch);
}

QStringList entries(const QComboBox* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->itemText(i);
    return result;
}

// The window over the real MIDI system, as the program entry makes it.
struct Editor {
    Editor() : form(std::make_unique<TForm01>(prompts, *midi, portMemory, messageWindows))
    {
        form->show();
    }
    ~Editor() { close(); }
    void close()
    {
        form.reset();
        midi.reset();
    }
    QComboBox* list() const { return find<QComboBox>("cmbOutput"); }
    bool sendEnabled() const { return find<QPushButton>("B_SendText")->isEnabled(); }
    void send() { QTest::mouseClick(find<QPushButton>("B_SendText"), Qt::LeftButton); }
    template <typename T> T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    RecordingPrompts prompts;
    std::unique_ptr<korvan::HostMidiSystem> midi = std::make_unique<korvan::HostMidiSystem>();
    korvan::ui::SettingsPortMemory portMemory;
    korvan::QtMessageWindows messageWindows;
    std::unique_ptr<TForm01> form;
};

} // namespace

class TestE2eWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The remembered port lives in settings of the test's own.
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", m_settings.path().toLocal8Bit());
        m_rig = std::make_unique<JackRig>();
        QVERIFY2(m_rig->start(),
                 "the JACK server with the dummy driver or jack_midi_dump did not start");
    }

    void sendToMidiDeliversTheTextLine()
    {
        // Both outlive the window, as in the program entry.
        korvan::HostMidiSystem midi;
        RecordingPrompts prompts;
        korvan::ui::SettingsPortMemory portMemory;
        korvan::QtMessageWindows messageWindows;
        TForm01 form(prompts, midi, portMemory, messageWindows);
        form.show();
        QCOMPARE(prompts.shown.size(), 0);

        // Pick the receiver's port as the user does.
        QComboBox* list = form.findChild<QComboBox*>(QStringLiteral("cmbOutput"));
        QVERIFY(list->isEnabled());
        const int entry = list->findText(m_rig->receiverPort());
        QVERIFY2(entry >= 0, qPrintable(m_rig->receiverPort()));
        list->setFocus();
        for (int steps = 0; list->currentIndex() != entry && steps < list->count(); ++steps)
            QTest::keyClick(list, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->currentIndex(), entry);

        form.findChild<QLineEdit*>(QStringLiteral("Lbl1"))->setText(QStringLiteral("Hello"));
        form.findChild<QLineEdit*>(QStringLiteral("Lbl6"))->setText(QStringLiteral("World"));
        const qsizetype before = m_rig->received().size();
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("B_SendText")),
                          Qt::LeftButton);
        QCOMPARE(prompts.shown.size(), 0);

        // The line as the fields lay it out: Lbl1 at column 1, Lbl6 at
        // column 35 (after four 7-column fields and the 6-column Lbl5).
        std::string columns(72, ' ');
        columns.replace(0, 5, "Hello");
        columns.replace(34, 5, "World");
        const korvan::TextTelegram telegram =
            korvan::BuildTextTelegram(korvan::TextLine::fromText(columns));
        const QByteArray expected(reinterpret_cast<const char*>(telegram.data()),
                                  qsizetype(telegram.size()));
        QCOMPARE(expected.size(), 96);

        QList<QByteArray> arrived;
        const bool arrivedInTime = QTest::qWaitFor(
            [&] {
                arrived = m_rig->received().mid(before);
                return !arrived.isEmpty();
            },
            Timeout);
        QVERIFY(arrivedInTime);
        QCOMPARE(arrived, QList<QByteArray>{expected});
    }

    // Three receivers whose names agree in their first 31 characters; one
    // goes away while the editor runs, and each entry still reaches its own.
    void collidingNamesReachTheirReceivers()
    {
        const QString stem = QStringLiteral("abcdefghijklmnopqrstuvwxyz-1234");
        Receiver a(stem + QStringLiteral("-A")), b(stem + QStringLiteral("-B")), plain(stem);
        QVERIFY(a.start() && b.start() && plain.start());
        Editor editor;
        for (const Receiver* r : {&a, &b, &plain})
            QVERIFY2(entries(editor.list()).contains(r->port()),
                     qPrintable(entries(editor.list()).join(u',')));

        a.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!entries(editor.list()).contains(a.port()), Timeout);
        for (Receiver* target : {&b, &plain}) {
            QVERIFY(pick(editor.list(), target->port()));
            QTRY_VERIFY_WITH_TIMEOUT(editor.form->cursor().shape() == Qt::ArrowCursor, Timeout);
            editor.send();
            QTRY_COMPARE_WITH_TIMEOUT(target->received().size(), 1, Timeout);
        }
        QCOMPARE(editor.prompts.shown.size(), 0);
        QCOMPARE(b.received().size(), 1);
        QCOMPARE(plain.received().front().size(), 96);
    }

    // A server without receivers: "No MIDI devices detected."; a receiver
    // that starts afterwards becomes selectable, is opened, and gets a send.
    void receiverStartedAfterTheEditor()
    {
        JackRig empty;
        QVERIFY2(empty.start(false), "the JACK server with the dummy driver did not start");
        Editor editor;
        QCOMPARE(editor.prompts.texts(RecordingPrompts::Box::Information),
                 QStringList{"No MIDI devices detected."});
        QVERIFY(!editor.sendEnabled());

        Receiver later(uniqueName("later"));
        QVERIFY(later.start());
        QTRY_COMPARE_WITH_TIMEOUT(entries(editor.list()), QStringList{later.port()}, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(editor.sendEnabled(), Timeout);
        QVERIFY(editor.list()->isEnabled());
        editor.send();
        QTRY_COMPARE_WITH_TIMEOUT(later.received().size(), 1, Timeout);
        QCOMPARE(later.received().front().size(), 96);
        QCOMPARE(editor.prompts.shown.size(), 1);
        editor.close();
        qputenv("JACK_DEFAULT_SERVER", m_rig->server.toUtf8());
    }

    // The port chosen in one run is the one opened at the start of the next,
    // although another comes first in the list.
    void rememberedPortOpensInTheNextRun()
    {
        Receiver second(QStringLiteral("zz-") + uniqueName("second"));
        QVERIFY(second.start());
        {
            Editor first;
            QVERIFY(entries(first.list()).indexOf(second.port()) > 0);
            QCOMPARE(first.list()->currentIndex(), 0);
            QVERIFY(pick(first.list(), second.port()));
        }
        Editor next;
        QCOMPARE(next.list()->currentText(), second.port());
        QVERIFY(next.sendEnabled());
        next.send();
        QTRY_COMPARE_WITH_TIMEOUT(second.received().size(), 1, Timeout);
        QCOMPARE(next.prompts.shown.size(), 0);
    }

    // The chosen receiver goes: its entry says so and sending goes off.
    // Another receiver that starts is only listed. The chosen one starts
    // again under its name: it is opened again, and a send reaches it.
    void chosenPortGoesAndComesBack()
    {
        Receiver chosen(uniqueName("chosen"));
        QVERIFY(chosen.start());
        Editor editor;
        QVERIFY(pick(editor.list(), chosen.port()));
        QTRY_VERIFY_WITH_TIMEOUT(editor.form->cursor().shape() == Qt::ArrowCursor, Timeout);
        QVERIFY(editor.sendEnabled());
        korvan::TMidiOutput& port = *editor.form->MidiOutput1;

        const QString gone = chosen.port() + QStringLiteral(" (gone)");
        chosen.stop();
        QTRY_COMPARE_WITH_TIMEOUT(editor.list()->currentText(), gone, Timeout);
        QVERIFY(!editor.sendEnabled());
        QVERIFY(!editor.find<QAction>("SendMIDI1")->isEnabled());
        QVERIFY(port.PortClosed());

        Receiver unrelated(uniqueName("unrelated"));
        QVERIFY(unrelated.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(editor.list()).contains(unrelated.port()), Timeout);
        QCOMPARE(editor.list()->currentText(), gone);
        QVERIFY(port.PortClosed());
        QVERIFY(!port.openPending());
        QCOMPARE(port.ProductName(), chosen.port().toStdString());
        QVERIFY(!editor.sendEnabled());

        QVERIFY(chosen.start());
        QTRY_VERIFY_WITH_TIMEOUT(editor.sendEnabled(), Timeout);
        QCOMPARE(editor.list()->currentText(), chosen.port());
        QVERIFY(!port.PortClosed());
        QCOMPARE(port.ProductName(), chosen.port().toStdString());
        editor.find<QLineEdit>("Lbl1")->setText(QStringLiteral("Back"));
        const qsizetype before = chosen.received().size();
        editor.send();
        QTRY_COMPARE_WITH_TIMEOUT(chosen.received().size(), before + 1, Timeout);
        QCOMPARE(chosen.received().mid(before), QList<QByteArray>{telegramOfLabel("Back")});
        QCOMPARE(unrelated.received(), QList<QByteArray>{});
        QCOMPARE(editor.prompts.shown.size(), 0);
        QCOMPARE(korvan::ui::rememberedPort(), chosen.port().toStdString());
    }

    // Send clicked at once after a switch, before the new port has opened:
    // the telegram reaches the new port, with no error.
    void sendRightAfterASwitch()
    {
        Receiver target(QStringLiteral("zz-") + uniqueName("target"));
        QVERIFY(target.start());
        Editor editor;
        QVERIFY(editor.sendEnabled());
        QVERIFY(editor.list()->currentText() != target.port());
        editor.find<QLineEdit>("Lbl1")->setText(QStringLiteral("Quick"));
        QVERIFY(pick(editor.list(), target.port()));
        editor.send();
        QTRY_COMPARE_WITH_TIMEOUT(target.received().size(), 1, Timeout);
        QCOMPARE(target.received(), QList<QByteArray>{telegramOfLabel("Quick")});
        QCOMPARE(editor.prompts.shown.size(), 0);
        QCOMPARE(editor.form->MidiOutput1->ProductName(), target.port().toStdString());
    }

    // A wheel notch over the port list while another control has the focus
    // changes neither the port nor the remembered one; with the focus on the
    // list it moves to the next port as in any list.
    void wheelOverThePortList()
    {
        Receiver second(QStringLiteral("zz-") + uniqueName("wheel"));
        QVERIFY(second.start());
        Editor editor;
        QVERIFY(editor.list()->count() >= 2);
        QCOMPARE(editor.list()->currentIndex(), 0);
        korvan::TMidiOutput& port = *editor.form->MidiOutput1;
        const std::string first = port.ProductName();
        const korvan::MidiOutHandle handle = port.PortHandle();
        editor.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.form.get()));
        editor.find<QLineEdit>("Lbl1")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor.find<QLineEdit>("Lbl1"));

        wheelNotchDown(editor.list());
        QCoreApplication::processEvents();
        QCOMPARE(editor.list()->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), editor.find<QLineEdit>("Lbl1"));
        QCOMPARE(port.ProductName(), first);
        QCOMPARE(port.PortHandle(), handle);
        QVERIFY(!port.openPending());
        QCOMPARE(korvan::ui::rememberedPort(), std::string());

        editor.list()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor.list());
        wheelNotchDown(editor.list());
        QCOMPARE(editor.list()->currentIndex(), 1);
        const std::string next = editor.list()->currentText().toStdString();
        QCOMPARE(korvan::ui::rememberedPort(), next);
        QTRY_VERIFY_WITH_TIMEOUT(!port.openPending() && !port.PortClosed(), Timeout);
        QCOMPARE(port.ProductName(), next);
        QCOMPARE(editor.prompts.shown.size(), 0);
    }

    // The server stops answering (SIGSTOP) during a switch: the window keeps
    // handling events, the switch fails within five seconds saying why, and
    // Exit ends everything within two.
    void stoppedServerDuringASwitch()
    {
        JackRig rig;
        QVERIFY2(rig.start(), "the JACK server with the dummy driver did not start");
        Receiver other(uniqueName("other"));
        QVERIFY(other.start());
        auto editor = std::make_unique<Editor>();
        QVERIFY(editor->sendEnabled());
        rig.pause(true);
        const auto resume = qScopeGuard([&] { rig.pause(false); });

        QElapsedTimer timer;
        timer.start();
        EventLoopWatch loop;
        const QString target =
            editor->list()->currentText() == other.port() ? rig.receiverPort() : other.port();
        QVERIFY(pick(editor->list(), target));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->prompts.texts(RecordingPrompts::Box::Warning).isEmpty(),
                                 8000);
        const qint64 failedAfter = timer.elapsed();
        QVERIFY2(failedAfter <= 7000, qPrintable(QString::number(failedAfter)));
        QVERIFY2(loop.longestGap() < 1000, qPrintable(QString::number(loop.longestGap())));
        QCOMPARE(editor->prompts.texts(RecordingPrompts::Box::Warning),
                 QStringList{
                     "Could not access MIDI output device\n" +
                     QString::fromUtf8(korvan::midiErrorText(korvan::MidiError::ServerTimeout))});
        QCOMPARE(editor->form->cursor().shape(), Qt::ArrowCursor);

        // Exit while the server still does not answer.
        timer.restart();
        QTimer::singleShot(0, editor->form.get(),
                           [&] { editor->find<QAction>("Exit1")->trigger(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // only if it never ends
        QCOMPARE(QCoreApplication::exec(), 0);
        editor.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    // The server goes away under the editor and comes back. Killed outright,
    // it drops our client: the chosen port is shown gone and sending goes
    // off; the server started anew, the port is opened again. Hung while the
    // user switches to another port, it leaves the open unanswered: its
    // ports are shown gone, and once it answers again the port chosen is
    // opened. Hung while nothing is asked of it, it costs nothing. Each time
    // a send then reaches the port chosen last.
    void serverGoesAndComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("killed") << QStringLiteral("killed");
        QTest::addRow("hung during a switch") << QStringLiteral("switch");
        QTest::addRow("hung") << QStringLiteral("hung");
    }

    void serverGoesAndComesBack()
    {
        QFETCH(QString, how);
        const auto back = qScopeGuard([&] { m_rig->useServer(); });
        JackRig rig;
        QVERIFY2(rig.start(), "the JACK server with the dummy driver did not start");
        Receiver other(uniqueName("other"));
        QVERIFY(other.start());
        Editor editor;
        QVERIFY(pick(editor.list(), rig.receiverPort()));
        QTRY_VERIFY_WITH_TIMEOUT(editor.form->cursor().shape() == Qt::ArrowCursor, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(editor.sendEnabled(), Timeout);
        korvan::TMidiOutput& port = *editor.form->MidiOutput1;
        QString chosen = rig.receiverPort();
        std::function<QList<QByteArray>()> received = [&] { return rig.received(); };

        if (how == QStringLiteral("killed")) {
            ::kill(pid_t(rig.jackd.processId()), SIGKILL);
            QVERIFY(rig.jackd.waitForFinished(Timeout));
            QTRY_COMPARE_WITH_TIMEOUT(editor.list()->currentText(), chosen + " (gone)", Timeout);
            QVERIFY(!editor.sendEnabled());
            QVERIFY(port.PortClosed());
            JackRig::stop(rig.dump);
            other.stop();
            QVERIFY2(rig.start(), "the JACK server did not start again");
        } else if (how == QStringLiteral("switch")) {
            rig.pause(true);
            auto resume = qScopeGuard([&] { rig.pause(false); });
            chosen = other.port();
            received = [&] { return other.received(); };
            QVERIFY(pick(editor.list(), chosen));
            QTRY_COMPARE_WITH_TIMEOUT(editor.prompts.shown.size(), 1, 8000);
            QCOMPARE(editor.prompts.texts(RecordingPrompts::Box::Warning),
                     QStringList{"Could not access MIDI output device\n" +
                                 QString::fromUtf8(
                                     korvan::midiErrorText(korvan::MidiError::ServerTimeout))});
            QTRY_COMPARE_WITH_TIMEOUT(entries(editor.list()), QStringList{chosen + " (gone)"},
                                      Timeout);
            QVERIFY(port.PortClosed());
            resume.dismiss();
            rig.pause(false);
            editor.prompts.shown.clear();
        } else {
            rig.pause(true);
            QTest::qWait(3000);
            rig.pause(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(editor.sendEnabled() && !port.PortClosed(), 3 * Timeout);
        QCOMPARE(editor.list()->currentText(), chosen);
        QCOMPARE(port.ProductName(), chosen.toStdString());
        editor.find<QLineEdit>("Lbl1")->setText(QStringLiteral("Again"));
        const qsizetype before = received().size();
        editor.send();
        QTRY_COMPARE_WITH_TIMEOUT(received().mid(before),
                                  QList<QByteArray>{telegramOfLabel("Again")}, Timeout);
        QCOMPARE(editor.prompts.shown.size(), 0);
    }

    void init() { korvan::ui::rememberPort({}); }

private:
    // Every switch remembers its port, and QSettings syncs the file to disk
    // on the window's thread: on a busy disk one such sync has taken 1.5 s,
    // which would count against the switch that stoppedServerDuringASwitch
    // times. The settings live in memory (/dev/shm, our own under
    // isolated.sh) where it is there.
    static QString settingsTemplate()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString folder = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        return folder + QStringLiteral("/tst_e2e_window-XXXXXX");
    }

    QTemporaryDir m_settings{settingsTemplate()};
    std::unique_ptr<JackRig> m_rig;
};

QTEST_MAIN(TestE2eWindow)

#include "tst_e2e_window.moc"
