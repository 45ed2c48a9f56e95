// The window's MIDI output over the simulated MIDI system: the port list at
// start-up, switching ports, the send command and closing the port.
#include "TestRunners.h"

#include "RecordingPrompts.h"
#include "qtpost/QtMessageWindows.h"
#include "ui/ApplicationTitle.h"
#include "ui/Korvanp.h"

#include "SimulatedMidiSystem.h"
#include "lines/TextLine.h"
#include "midi/MidiMessages.h"
#include "midi/MidiOut.h"
#include "midi/SharedBlock.h"
#include "qtpost/QtMessageWindows.h"
#include "telegram/Telegram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using korvan::SimulatedMidiSystem;
using korvan::TextLine;
using korvan::ui::TForm01;
using Box = RecordingPrompts::Box;

namespace {

// Records with every box whether the window showed the hourglass and
// whether it was already on the screen.
class WatchingPrompts : public RecordingPrompts {
public:
    void information(const std::string& text) override
    {
        watch();
        RecordingPrompts::information(text);
    }
    void warning(const std::string& text) override
    {
        watch();
        RecordingPrompts::warning(text);
    }
    void defaultError(const std::string& message) override
    {
        watch();
        RecordingPrompts::defaultError(message);
    }

    // "Kind: text" for each box from the `from`th on.
    QStringList boxes(qsizetype from = 0) const
    {
        QStringList result;
        for (qsizetype i = from; i < shown.size(); ++i) {
            const char* kind = shown[i].box == Box::Information    ? "Information"
                               : shown[i].box == Box::Warning      ? "Warning"
                               : shown[i].box == Box::DefaultError ? "Error"
                                                                   : "Dialog";
            result << QStringLiteral("%1: %2").arg(QLatin1String(kind), shown[i].text);
        }
        return result;
    }
    // "wait" or "arrow": the window's cursor while each box was up.
    QStringList cursors(qsizetype from = 0) const { return m_cursors.mid(from); }
    QList<bool> windowShown;

private:
    // The window, also while it is still being built (start-up's boxes come
    // up from its constructor).
    static TForm01* window()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm01*>(widget))
                return form;
        return nullptr;
    }
    void watch()
    {
        TForm01* form = window();
        const bool wait = form && form->cursor().shape() == Qt::WaitCursor;
        m_cursors << QString::fromLatin1(wait ? "wait" : "arrow");
        windowShown << (form && form->isVisible());
    }
    QStringList m_cursors;
};

SimulatedMidiSystem::Port port(const QByteArray& name, bool held = false)
{
    SimulatedMidiSystem::Port p;
    p.name = name.toStdString();
    p.heldByOtherProgram = held;
    return p;
}

std::vector<SimulatedMidiSystem::Port> ports(const QStringList& names, int held = -1)
{
    std::vector<SimulatedMidiSystem::Port> result;
    for (qsizetype i = 0; i < names.size(); ++i)
        result.push_back(port(names[i].toUtf8(), i == held));
    return result;
}

QByteArray bytes(const std::vector<std::uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QByteArray textTelegram(std::string_view text)
{
    const korvan::TextTelegram t = korvan::BuildTextTelegram(TextLine::fromText(text));
    return QByteArray(reinterpret_cast<const char*>(t.data()), qsizetype(t.size()));
}

void deliverCompletions()
{
    korvan::QtMessageWindows::deliverAllPending();
}

// Opens the FIFO at `path` for writing, and closes it again, from a thread
// of its own once `after` has passed, then every 100 ms: a reader blocked in
// its open then reads an empty file and goes on. Without a reader nothing
// happens.
class FifoRelease {
public:
    explicit FifoRelease(QByteArray path, std::chrono::milliseconds after = std::chrono::seconds(3))
        : m_thread([this, path = std::move(path), after] {
              std::unique_lock lock(m_mutex);
              if (m_stop.wait_for(lock, after, [this] { return m_stopping; }))
                  return;
              do {
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      m_released = true;
                      ::close(fd);
                  }
              } while (!m_stop.wait_for(lock, std::chrono::milliseconds(100),
                                        [this] { return m_stopping; }));
          })
    {
    }
    ~FifoRelease() { stop(); }

    // Ends the thread; true when it had to let a reader go.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    bool m_released = false;
    std::thread m_thread;
};

// Points the editor's settings at `home` (as XDG_CONFIG_HOME) until the
// guard goes. Qt's own lookup keeps the folder it found first in this
// process: it is pointed there too, as a fresh start would find it.
auto settingsIn(const QString& home)
{
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    return qScopeGuard([oldHome] {
        qputenv("XDG_CONFIG_HOME", oldHome);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QFile::decodeName(oldHome));
    });
}

// Whether this process is the one that runWithoutPrivileges started.
bool inOwnProcess()
{
    return qEnvironmentVariableIsSet("KORVAN_TEST_OWN_PROCESS");
}

// Runs the case `function:tag` of this program again in a process of its
// own (what is said once per run is said again there), as the ordinary
// user 65534 when we are root: permissions do not hold for root. Returns
// the child's log when the case passed there; fails the test otherwise.
QString runInOwnProcess(const char* function, const char* tag)
{
    QTemporaryDir bin;
    QString program = QCoreApplication::applicationFilePath();
    QStringList args{QStringLiteral("%1:%2").arg(QLatin1String(function), QLatin1String(tag))};
    if (::geteuid() == 0) {
        // A copy where that user reaches it: the build tree may be private.
        const QString copy = bin.filePath(QStringLiteral("tst_ports"));
        if (!QFile::copy(program, copy) ||
            !QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther))
            return QStringLiteral("cannot copy the test program");
        args.prepend(copy);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")} +
               args;
        program = QStringLiteral("setpriv");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVAN_TEST_OWN_PROCESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, args);
    if (!child.waitForFinished(60000))
        child.kill();
    return QString::fromLocal8Bit(child.readAll()) +
           (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                ? QString()
                : QStringLiteral("\n(the case failed)"));
}

// A shown main window over a simulated MIDI system with the given ports.
struct Window {
    explicit Window(std::vector<SimulatedMidiSystem::Port> systemPorts)
    {
        midi.ports = std::move(systemPorts);
        form = std::make_unique<TForm01>(prompts, midi, portMemory, messageWindows);
        form->show();
    }

    template <typename T = QWidget> T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* list() const { return find<QComboBox>("cmbOutput"); }
    QStringList entries() const
    {
        QStringList result;
        for (int i = 0; i < list()->count(); ++i)
            result << list()->itemText(i);
        return result;
    }
    bool sendControlsEnabled() const
    {
        return find("B_SendText")->isEnabled() && find<QAction>("SendMIDI1")->isEnabled();
    }
    // The port numbers of every open the window asked for, in order.
    QList<int> opens() const
    {
        QList<int> result;
        for (const SimulatedMidiSystem::Call& call : midi.calls)
            if (call.function == "midiOutOpen")
                result << int(call.args.at(0));
        return result;
    }
    QList<QByteArray> sent() const
    {
        QList<QByteArray> result;
        for (const SimulatedMidiSystem::Sent& s : midi.sent)
            result << bytes(s.bytes);
        return result;
    }
    // Picks an entry with the keyboard, as the user does, and lets the
    // answer of the port's open arrive.
    void pick(int index)
    {
        QComboBox* box = list();
        box->setFocus();
        for (int steps = 0; box->currentIndex() != index && steps < box->count(); ++steps)
            QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        deliverCompletions();
    }
    void setLine(int number, std::string_view text, bool hex)
    {
        TextLine line = TextLine::fromText(text);
        line.setTag(hex);
        form->lines().lineTable().setLine(number, line);
    }
    // The lines from line 1 on; "$" first marks a hex line.
    void setLines(const QStringList& lines)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool hex = lines[i].startsWith(u'$');
            setLine(int(i) + 1, lines[i].mid(hex ? 1 : 0).toStdString(), hex);
        }
    }
    void goTo(int number)
    {
        form->lines().setCurrentLine(number);
        form->lines().ShowLine(number);
    }
    void clickSend() { QTest::mouseClick(find("B_SendText"), Qt::LeftButton); }

    WatchingPrompts prompts;
    SimulatedMidiSystem midi;
    korvan::ui::SettingsPortMemory portMemory;
    korvan::QtMessageWindows messageWindows;
    std::unique_ptr<TForm01> form;
};

} // namespace

class TestPorts : public QObject {
    Q_OBJECT

    std::size_t m_blocks = 0;

private slots:
    void initTestCase() { quietOffscreenSizeHints(); }
    void init()
    {
        m_blocks = korvan::liveSharedBlocks();
        korvan::ui::rememberPort({}); // no port chosen in an earlier run
    }
    // Every message buffer and the callback block are released once the
    // window is gone and the completions are in.
    void cleanup()
    {
        deliverCompletions();
        QCOMPARE(korvan::liveSharedBlocks(), m_blocks);
    }

    void startUp_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("capsFails");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("opens");
        QTest::addColumn<QStringList>("boxes");

        const QStringList two{"Synth A", "Synth B"};
        QTest::addRow("two ports")
            << two << -1 << -1 << two << 0 << true << QList<int>{0} << QStringList{};
        QTest::addRow("two ports of the same name")
            << QStringList{"Twin", "Twin"} << -1 << -1 << QStringList{"Twin", "Twin"} << 0 << true
            << QList<int>{0} << QStringList{};
        QTest::addRow("no port") << QStringList{} << -1 << -1 << QStringList{} << -1 << false
                                 << QList<int>{}
                                 << QStringList{"Information: No MIDI devices detected."};
        QTest::addRow("first port held by another program")
            << two << 0 << -1 << two << 0 << false << QList<int>{0}
            << QStringList{"Warning: Could not access MIDI output device\nAnother program is using "
                           "the MIDI port; close that program or pick another port."};
        // The error ends the port steps: what was listed stays, nothing is
        // selected or opened, and start-up goes on.
        QTest::addRow("listing fails at the second port")
            << two << -1 << 1 << QStringList{"Synth A"} << -1 << false << QList<int>{}
            << QStringList{"Error: No MIDI driver is installed."};
    }
    void startUp()
    {
        QFETCH(QStringList, names);
        QFETCH(int, held);
        QFETCH(int, capsFails);
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        QFETCH(QList<int>, opens);
        QFETCH(QStringList, boxes);

        auto systemPorts = ports(names, held);
        if (capsFails >= 0)
            systemPorts[std::size_t(capsFails)].capsResult = korvan::MidiError::NoDriver;
        Window w(std::move(systemPorts));

        QCOMPARE(w.entries(), entries);
        QCOMPARE(w.list()->currentIndex(), selected);
        QCOMPARE(w.list()->isEnabled(), enabled);
        QCOMPARE(w.find("B_SendText")->isEnabled(), enabled);
        QCOMPARE(w.find<QAction>("SendMIDI1")->isEnabled(), enabled);
        QCOMPARE(w.opens(), opens);
        QCOMPARE(w.midi.openHandles(), std::size_t(enabled ? 1 : 0));
        QCOMPARE(w.form->MidiOutput1->OpenSucceeded(), enabled);
        // Every box came up under the hourglass, before the window.
        QCOMPARE(w.prompts.boxes(), boxes);
        QCOMPARE(w.prompts.cursors(), QStringList(boxes.size(), QStringLiteral("wait")));
        QCOMPARE(w.prompts.windowShown, QList<bool>(boxes.size(), false));
        // Start-up went on to its end whatever the ports did.
        QCOMPARE(w.form->windowTitle(), korvan::ui::ApplicationTitle);
        QCOMPARE(w.find<QLineEdit>("LblZeile")->text(), QStringLiteral("1"));
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
    }

    // The list shows a name decoded as UTF-8; the lookup uses the bytes the
    // system reported, so every name is found again.
    void portNamesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::addRow("UTF-8") << QByteArray("S\xC3\xBC"
                                             "d Synth")
                               << QStringLiteral("Süd Synth");
        QTest::addRow("Latin-1 byte") << QByteArray("Caf\xE9") << QStringLiteral("Caf\uFFFD");
        // Longer than the capability record's 31 bytes: the list shows the
        // whole name, "é" on the record's cut included.
        QTest::addRow("longer than the capability record")
            << QByteArray(30, 'a') + "\xC3\xA9 port"
            << QString(30, u'a') + QStringLiteral("\u00E9 port");
        QTest::addRow("markup") << QByteArray("<b>Port</b> &amp;")
                                << QStringLiteral("<b>Port</b> &amp;");
    }
    void portNamesKeepTheirBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        Window w({port("First"), port(name)});
        QCOMPARE(w.entries(), (QStringList{"First", shown}));
        w.pick(1);
        QCOMPARE(w.prompts.boxes(), QStringList{});
        QCOMPARE(w.opens(), (QList<int>{0, 1}));
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
    }

    void switchPort_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("removed"); // the last port goes away after start-up
        QTest::addColumn<QList<int>>("opens");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("cursors");

        const QStringList two{"Synth A", "Synth B"};
        QTest::addRow("to the second port")
            << two << -1 << false << QList<int>{0, 1} << true << QStringList{} << QStringList{};
        QTest::addRow("same name opens the first port")
            << QStringList{"Twin", "Twin"} << -1 << false << QList<int>{0, 0} << true
            << QStringList{} << QStringList{};
        QTest::addRow("to a port held by another program")
            << two << 1 << false << QList<int>{0, 1} << false
            << QStringList{"Warning: Could not access MIDI output device\nAnother program is using "
                           "the MIDI port; close that program or pick another port."}
            << QStringList{"wait"};
        // The cursor is back before the error box comes up.
        QTest::addRow("to a port removed after start-up")
            << two << -1 << true << QList<int>{0} << false
            << QStringList{"Error: MIDI output Device Synth B not installed"}
            << QStringList{"arrow"};
    }
    void switchPort()
    {
        QFETCH(QStringList, names);
        QFETCH(int, held);
        QFETCH(bool, removed);
        QFETCH(QList<int>, opens);
        QFETCH(bool, portOpen);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, cursors);

        Window w(ports(names, held));
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        if (removed)
            w.midi.ports.pop_back();

        w.pick(1);
        QCOMPARE(w.list()->currentIndex(), 1);
        QCOMPARE(w.opens(), opens);
        // The previous port is closed whatever became of the new one.
        QCOMPARE(w.midi.callCount("midiOutClose"), std::size_t(1));
        QCOMPARE(w.midi.openHandles(), std::size_t(portOpen ? 1 : 0));
        QCOMPARE(w.prompts.boxes(), boxes);
        QCOMPARE(w.prompts.cursors(), cursors);
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
        // The list stays on; Send is on only with a port open.
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.sendControlsEnabled(), portOpen);

        // A send without an open port (the command run all the same) says
        // what to do and sends nothing.
        if (portOpen)
            w.clickSend();
        else
            w.form->SendTextToMIDI();
        if (portOpen) {
            QCOMPARE(w.sent().size(), 1);
            QCOMPARE(w.prompts.boxes(boxes.size()), QStringList{});
        } else {
            QCOMPARE(w.sent().size(), 0);
            QCOMPARE(w.prompts.boxes(boxes.size()),
                     QStringList{"Warning: No MIDI output port is open. Pick a port in the list."});
        }

        // Back to the first port: it opens and sending works again.
        const qsizetype shownBefore = w.prompts.shown.size();
        const std::size_t sentBefore = w.midi.sent.size();
        w.pick(0);
        QCOMPARE(w.opens().last(), 0);
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        w.clickSend();
        QCOMPARE(w.midi.sent.size(), sentBefore + 1);
        QCOMPARE(w.midi.sent.back().handle, w.form->MidiOutput1->PortHandle());
        QCOMPARE(w.prompts.boxes(shownBefore), QStringList{});
    }

    // The reset of the switch ends the messages still in flight; their
    // buffers come back with the completions.
    void switchEndsPendingMessages()
    {
        Window w({port("Synth A"), port("Synth B")});
        const std::size_t withPort = korvan::liveSharedBlocks();
        w.clickSend();
        w.clickSend();
        QCOMPARE(w.midi.pendingCount(), std::size_t(2));
        w.pick(1);
        QCOMPARE(w.midi.pendingCount(), std::size_t(0));
        deliverCompletions();
        QCOMPARE(korvan::liveSharedBlocks(), withPort);
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
    }

    void sendTextLine()
    {
        Window w({port("Synth A")});
        w.setLine(5, "Alpha  Beta   Gamma", false);
        w.goTo(5);
        w.clickSend();
        QCOMPARE(w.sent(), QList<QByteArray>{textTelegram("Alpha  Beta   Gamma")});
        QCOMPARE(w.sent().front().size(), 96);
        QCOMPARE(w.form->lines().CurrentLine(), 5);
        QCOMPARE(w.find<QLineEdit>("LblZeile")->text(), QStringLiteral("5"));
        QCOMPARE(w.prompts.boxes(), QStringList{});
        // Returned without waiting: the message is still with the system.
        QCOMPARE(w.midi.pendingCount(), std::size_t(1));
        w.midi.completeAll();
    }

    void sendHexRun_data()
    {
        QTest::addColumn<QStringList>("lines"); // from line 1; "$" first marks a hex line
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("pairs over two hex lines")
            << QStringList{"$F0 7e 4B", "$01F7", "F0 01"} << QByteArray("\xF0\x7E\x4B\x01\xF7");
        QTest::addRow("no pair, followed by a text line")
            << QStringList{"$zz x 7 q", "F0 01"} << QByteArray();
    }
    void sendHexRun()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, expected);
        Window w({port("Synth A")});
        w.setLines(lines);
        w.goTo(1);
        w.clickSend();
        QCOMPARE(w.sent(), expected.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{expected});
        if (expected.isEmpty())
            QCOMPARE(w.midi.callCount("midiOutPrepareHeader"), std::size_t(0));
        QCOMPARE(w.prompts.boxes(), QStringList{});
        QCOMPARE(w.form->lines().CurrentLine(), 1);
        w.midi.completeAll();
    }

    // 34 pairs fill a hex line; the run may hold 1024 bytes, not one more.
    // The run is one SysEx, a complete MIDI message.
    void hexRunCapacity_data()
    {
        QTest::addColumn<int>("lastPairs"); // pairs on line 31 after 30 full lines
        QTest::addColumn<bool>("fits");
        QTest::addRow("1024 bytes") << 4 << true;
        QTest::addRow("1025 bytes") << 5 << false;
    }
    void hexRunCapacity()
    {
        QFETCH(int, lastPairs);
        QFETCH(bool, fits);
        Window w({port("Synth A")});
        const std::string full(68, '1');
        w.setLine(1, "F0" + full.substr(2), true);
        for (int n = 2; n <= 30; ++n)
            w.setLine(n, full, true);
        w.setLine(31, std::string(std::size_t(2 * lastPairs - 2), '2') + "F7", true);
        w.goTo(1);
        w.clickSend();
        if (fits) {
            QCOMPARE(w.sent().size(), 1);
            QCOMPARE(w.sent().front().size(), 1024);
            QCOMPARE(w.prompts.boxes(), QStringList{});
        } else {
            QCOMPARE(w.sent().size(), 0);
            QCOMPARE(w.midi.callCount("midiOutPrepareHeader"), std::size_t(0));
            QCOMPARE(w.prompts.boxes(), QStringList{"Error: Fehler bei Bereichsprüfung"});
        }
        w.midi.completeAll();
    }

    // "&Send now" while a field is being edited: no focus leaves it, the
    // command stores the line itself.
    void sendNowStoresTypedText()
    {
        Window w({port("Synth A")});
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QWidget* field = w.find("Lbl1");
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClicks(field, QStringLiteral("Hello"));
        QCOMPARE(w.form->lines().lineTable().line(1).toString(), std::string(72, ' '));
        w.find<QAction>("SendMIDI1")->trigger();
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(w.form->lines().lineTable().line(1).toString(), korvan::PadTo("Hello", 72));
        QCOMPARE(w.sent(), QList<QByteArray>{textTelegram("Hello")});
        w.midi.completeAll();
    }

    // The system refuses the message: the error box, nothing sent, the store
    // stands, and the next send goes through.
    void refusedMessage_data()
    {
        QTest::addColumn<bool>("atPrepare");
        QTest::addColumn<QString>("box");
        QTest::addRow("prepare refused")
            << true << QStringLiteral("Error: Not enough memory for the MIDI operation.");
        QTest::addRow("long message refused")
            << false << QStringLiteral("Error: The MIDI port is busy.");
    }
    void refusedMessage()
    {
        QFETCH(bool, atPrepare);
        QFETCH(QString, box);
        Window w({port("Synth A")});
        w.find<QLineEdit>("Lbl1")->setText(QStringLiteral("Kept"));
        (atPrepare ? w.midi.failNextPrepare : w.midi.failNextLongMsg) =
            atPrepare ? korvan::MidiError::NoMemory : korvan::MidiError::NotReady;
        w.clickSend();
        QCOMPARE(w.prompts.boxes(), QStringList{box});
        QCOMPARE(w.sent().size(), 0);
        QCOMPARE(w.form->lines().lineTable().line(1).toString(), korvan::PadTo("Kept", 72));
        w.clickSend();
        QCOMPARE(w.sent(), QList<QByteArray>{textTelegram("Kept")});
        w.midi.completeAll();
    }

    // A hex run that forms no complete MIDI message is refused before the
    // port sees it, and the box names the line, the column and the rule.
    void incompleteHexRun_data()
    {
        QTest::addColumn<QStringList>("lines"); // from line 1; "$" first marks a hex line
        QTest::addColumn<QString>("box");
        QTest::addRow("data byte first")
            << QStringList{"$3C 40"}
            << QStringLiteral("Error: Line 1, column 1: data byte 3C has no status byte before "
                              "it. A hex run must form complete MIDI messages; nothing was sent.");
        QTest::addRow("note cut short on the second line")
            << QStringList{"$F0 7E F7", "$  90 3C"}
            << QStringLiteral("Error: Line 2, column 3: the message 90 lacks data bytes. A hex "
                              "run must form complete MIDI messages; nothing was sent.");
        QTest::addRow("SysEx without its end")
            << QStringList{"$C0 05 F0 01 02", "text after the run"}
            << QStringLiteral("Error: Line 1, column 7: the SysEx begun here is not ended by an "
                              "F7. A hex run must form complete MIDI messages; nothing was sent.");
    }
    void incompleteHexRun()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, box);
        Window w({port("Synth A")});
        w.setLines(lines);
        w.goTo(1);
        w.clickSend();
        QCOMPARE(w.prompts.boxes(), QStringList{box});
        QCOMPARE(w.sent().size(), 0);
    }

    // A port that appears after "No MIDI devices detected." is listed and
    // opened as start-up would have opened it, and sending comes on.
    void portAppearsWhenNoneIsOpen()
    {
        Window w({});
        QCOMPARE(w.prompts.boxes(), QStringList{"Information: No MIDI devices detected."});
        QVERIFY(!w.list()->isEnabled());
        w.midi.ports = ports({"Synth A", "Synth B"});
        w.midi.announceChange();
        QTRY_COMPARE(w.entries(), (QStringList{"Synth A", "Synth B"}));
        QTRY_VERIFY(w.sendControlsEnabled());
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.list()->currentIndex(), 0);
        QCOMPARE(w.opens(), QList<int>{0});
        w.clickSend();
        QCOMPARE(w.sent().size(), 1);
        QCOMPARE(w.prompts.boxes().size(), 1);
        w.midi.completeAll();
    }

    // Ports come and go around the chosen one: the list follows, the
    // selection stays on its port, and nothing is opened again.
    void listFollowsPortsAndKeepsTheSelection()
    {
        Window w(ports({"Synth A", "Synth B"}));
        w.pick(1);
        const QList<int> opens = w.opens();
        w.midi.ports = ports({"Keys", "Synth A", "Synth B"});
        w.midi.announceChange();
        QTRY_COMPARE(w.entries(), (QStringList{"Keys", "Synth A", "Synth B"}));
        QCOMPARE(w.list()->currentText(), QStringLiteral("Synth B"));
        QCOMPARE(w.opens(), opens);
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        QVERIFY(w.sendControlsEnabled());
    }

    // The chosen port goes away: shown as gone at once, sending goes off.
    // Another port that appears is only listed; the window waits for the
    // chosen one, by its name, and opens it again when it comes back.
    void chosenPortGoesAndComesBack_data()
    {
        QTest::addColumn<int>("picked"); // entry the user picks, -1 for none
        QTest::addColumn<QString>("chosen");
        QTest::addRow("opened at start-up") << -1 << "Synth A";
        QTest::addRow("picked by the user") << 1 << "Synth B";
    }
    void chosenPortGoesAndComesBack()
    {
        QFETCH(int, picked);
        QFETCH(QString, chosen);
        Window w(ports({"Synth A", "Synth B"}));
        if (picked >= 0)
            w.pick(picked);
        const std::string remembered = korvan::ui::rememberedPort();
        QStringList others{"Synth A", "Synth B"};
        others.removeOne(chosen);

        w.midi.ports = ports(others);
        w.midi.announceChange();
        QTRY_COMPARE(w.entries(), others + QStringList(chosen + " (gone)"));
        QCOMPARE(w.list()->currentIndex(), 1);
        QVERIFY(!w.sendControlsEnabled());
        QVERIFY(w.list()->isEnabled());
        QCOMPARE(w.midi.openHandles(), std::size_t(0));
        const QList<int> opens = w.opens();

        w.midi.ports = ports(others + QStringList{"Keys"});
        w.midi.announceChange();
        QTRY_COMPARE(w.entries(), others + QStringList({"Keys", chosen + " (gone)"}));
        QCOMPARE(w.list()->currentText(), chosen + " (gone)");
        QVERIFY(!w.form->MidiOutput1->openPending());
        deliverCompletions();
        QCOMPARE(w.opens(), opens);
        QCOMPARE(w.midi.openHandles(), std::size_t(0));
        QVERIFY(!w.sendControlsEnabled());

        w.midi.ports = ports(QStringList{"Keys", chosen} + others);
        w.midi.announceChange();
        QTRY_VERIFY(w.sendControlsEnabled());
        QCOMPARE(w.entries(), QStringList({"Keys", chosen}) + others);
        QCOMPARE(w.list()->currentText(), chosen);
        QCOMPARE(w.opens(), opens + QList<int>{1});
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        w.clickSend();
        QCOMPARE(w.midi.sent.size(), std::size_t(1));
        QCOMPARE(w.midi.sent.back().handle, w.form->MidiOutput1->PortHandle());
        QCOMPARE(w.prompts.boxes(), QStringList{});
        QCOMPARE(korvan::ui::rememberedPort(), remembered);
        w.midi.completeAll();
    }

    // A send clicked while the open of a switch is still under way waits for
    // it, without holding up the window, and then goes to the new port or
    // leaves the open's warning as the only word.
    void sendDuringASwitch_data()
    {
        QTest::addColumn<QList<int>>("picks"); // picked before the answer, a send after each
        QTest::addColumn<int>("held");         // port held by another program, or -1
        QTest::addColumn<QString>("port");     // where the sends went, empty for nowhere
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("boxes");
        QTest::addRow("to a free port") << QList<int>{1} << -1 << "Synth B" << 1 << QStringList{};
        QTest::addRow("to a port held by another program")
            << QList<int>{1} << 1 << "" << 0
            << QStringList{"Warning: Could not access MIDI output device\nAnother program is using "
                           "the MIDI port; close that program or pick another port."};
        // The second pick leaves the port of the first, and what waited for
        // it ends there, as the switch's reset ends what is queued.
        QTest::addRow("picked twice") << QList<int>{1, 2} << -1 << "Synth C" << 1 << QStringList{};
    }
    void sendDuringASwitch()
    {
        QFETCH(QList<int>, picks);
        QFETCH(int, held);
        QFETCH(QString, port);
        QFETCH(int, sent);
        QFETCH(QStringList, boxes);
        Window w(ports({"Synth A", "Synth B", "Synth C"}, held));
        w.setLine(1, "Alpha", false);
        w.goTo(1);
        QComboBox* box = w.list();
        box->setFocus();
        for (int entry : picks) {
            while (box->currentIndex() < entry)
                QTest::keyClick(box, Qt::Key_Down);
            w.clickSend();
        }
        QVERIFY(w.form->MidiOutput1->openPending());
        QCOMPARE(w.sent(), QList<QByteArray>{});
        QCOMPARE(w.prompts.boxes(), QStringList{});

        deliverCompletions();
        deliverCompletions();
        QVERIFY(!w.form->MidiOutput1->openPending());
        QCOMPARE(w.sent(), QList<QByteArray>(sent, textTelegram("Alpha")));
        if (sent > 0) {
            QCOMPARE(w.form->MidiOutput1->ProductName(), port.toStdString());
            QCOMPARE(w.midi.sent.back().handle, w.form->MidiOutput1->PortHandle());
        }
        QCOMPARE(w.prompts.boxes(), boxes);
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
        w.midi.completeAll();
    }

    // One notch of the wheel over the port list changes the port only while
    // the list has the focus; without it, neither the port nor the focus nor
    // the remembered port change.
    void wheelOverThePortList_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addRow("without the focus") << false;
        QTest::addRow("with the focus") << true;
    }
    void wheelOverThePortList()
    {
        QFETCH(bool, focused);
        Window w(ports({"Synth A", "Synth B"}));
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QWidget* focus = focused ? static_cast<QWidget*>(w.list()) : w.find("Lbl1");
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);

        // As the window system delivers it: one notch down, the pointer over
        // the list.
        const QPointF at(w.list()->rect().center());
        QWheelEvent notch(at, w.list()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&notch);
        qApp->notify(w.list(), &notch);
        deliverCompletions();

        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(w.list()->currentIndex(), focused ? 1 : 0);
        QCOMPARE(w.form->MidiOutput1->ProductName(), focused ? "Synth B" : "Synth A");
        QCOMPARE(w.opens(), focused ? (QList<int>{0, 1}) : QList<int>{0});
        QCOMPARE(korvan::ui::rememberedPort(), focused ? "Synth B" : "");
    }

    // The port the user chose is remembered: the next start opens it when it
    // is there, and switches to it when it appears later while the port open
    // was not the user's choice in this run.
    void rememberedPort_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QStringList>("later"); // the ports after start-up, if they change
        QTest::addColumn<QString>("open");
        QTest::addRow("there at start-up") << "Synth B" << QStringList{} << "Synth B";
        QTest::addRow("not there") << "Gone" << QStringList{} << "Synth A";
        QTest::addRow("appears later")
            << "Synth C" << QStringList{"Synth A", "Synth B", "Synth C"} << "Synth C";
        QTest::addRow("appears as the open one goes")
            << "Synth C" << QStringList{"Synth B", "Synth C"} << "Synth C";
    }
    void rememberedPort()
    {
        QFETCH(QString, remembered);
        QFETCH(QStringList, later);
        QFETCH(QString, open);
        korvan::ui::rememberPort(remembered.toStdString());
        Window w(ports({"Synth A", "Synth B"}));
        if (!later.isEmpty()) {
            w.midi.ports = ports(later);
            w.midi.announceChange();
            QTRY_COMPARE(w.entries(), later);
        }
        QTRY_COMPARE(w.list()->currentText(), open);
        QTRY_COMPARE(w.form->MidiOutput1->ProductName(), open.toStdString());
        QVERIFY(!w.form->MidiOutput1->PortClosed());
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        QCOMPARE(w.prompts.boxes(), QStringList{});
    }

    void chosenPortIsRemembered()
    {
        Window w(ports({"Synth A", "Synth B"}));
        QCOMPARE(korvan::ui::rememberedPort(), std::string());
        w.pick(1);
        QCOMPARE(korvan::ui::rememberedPort(), "Synth B");
    }

    // Picks made while an open is still under way: the last one wins.
    void pickWhileAnOpenIsUnderWay()
    {
        Window w(ports({"Synth A", "Synth B", "Synth C"}));
        QComboBox* box = w.list();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(w.form->cursor().shape(), Qt::WaitCursor);
        deliverCompletions();
        deliverCompletions();
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w.form->MidiOutput1->ProductName(), "Synth C");
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        w.clickSend();
        QCOMPARE(w.midi.sent.back().handle, w.form->MidiOutput1->PortHandle());
        w.midi.completeAll();
    }

    // A message that the system took but could not send is reported in the
    // default error box, never passed as sent, with how much had gone out.
    void failureAfterTheSendIsShown()
    {
        Window w(ports({"Synth A"}));
        w.clickSend();
        w.midi.completeNext(korvan::MidiError::NoDevice);
        deliverCompletions();
        QCOMPARE(w.prompts.boxes(),
                 QStringList{QStringLiteral("Error: ") +
                             QString::fromUtf8(korvan::midiErrorText(korvan::MidiError::NoDevice)) +
                             "\n0 of 1 message (0 of 96 bytes) were sent before the port went "
                             "away"});
    }

    // A settings file that is no regular file is never opened: a FIFO would
    // hold the start in Qt's open until someone writes to it. The editor
    // says so once and runs without remembering.
    void settingsFileThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("FIFO") << "fifo";
        QTest::addRow("link to a FIFO") << "link";
        QTest::addRow("folder") << "folder";
    }
    void settingsFileThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", oldHome);
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QFile::decodeName(oldHome));
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // Qt's own lookup keeps the folder it found first in this process:
        // it is pointed here too, as a fresh start would find it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("korvan")));
        const QString file = home.filePath(QStringLiteral("korvan/korvan-editor.conf"));
        const QByteArray path = QFile::encodeName(file);
        const QByteArray fifo = QFile::encodeName(home.filePath(QStringLiteral("fifo")));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        if (kind == "link") {
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QCOMPARE(::symlink(fifo.constData(), path.constData()), 0);
        }
        if (kind == "folder")
            QVERIFY(QDir().mkdir(file));
        struct stat before = {};
        QCOMPARE(::lstat(path.constData(), &before), 0);

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("korvan-editor: %1 is not a regular file; "
                                                       "the chosen port is not remembered.")
                                            .arg(file)));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not a regular file")));
        // A reader blocked in the open of the FIFO is let go after a while,
        // so that the fault fails this test instead of hanging it.
        FifoRelease release(kind == "link" ? fifo : path);
        Window w(ports({"Synth A", "Synth B"}));
        QCOMPARE(w.list()->currentText(), QStringLiteral("Synth A"));
        QVERIFY(w.sendControlsEnabled());
        w.pick(1);
        QCOMPARE(w.form->MidiOutput1->ProductName(), "Synth B");
        w.pick(0);
        QVERIFY2(!release.stop(), "the settings file was opened");
        QCOMPARE(korvan::ui::rememberedPort(), std::string());
        // The first pick that is not remembered says so; later ones do not.
        QCOMPARE(w.prompts.boxes(),
                 QStringList{QStringLiteral("Warning: The chosen port is not remembered for the "
                                            "next run: %1 is not a regular file.")
                                 .arg(file)});
        struct stat after = {};
        QCOMPARE(::lstat(path.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
    }

    // A settings file larger than any the editor writes is never read (it
    // would cost the run its size in memory) nor written: it is passed over
    // with a note, as a file that is not regular is.
    void settingsFileLargerThanAnyTheEditorWrites()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto restore = settingsIn(home.path());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("korvan")));
        const QString file = home.filePath(QStringLiteral("korvan/korvan-editor.conf"));
        {
            QFile settings(file);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[midi]\noutputPort=Synth B\n");
            // Blank to past 1 MiB without writing the blanks.
            QVERIFY(settings.resize(1024 * 1024 + 1));
        }
        const QByteArray head = [&] {
            QFile settings(file);
            return settings.open(QIODevice::ReadOnly) ? settings.read(64) : QByteArray();
        }();
        const QString note =
            QStringLiteral("korvan-editor: %1 is larger than 1 MiB, more than any settings file "
                           "of the editor; the chosen port is not remembered.")
                .arg(file);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(note));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("larger than")));
        Window w(ports({"Synth A", "Synth B"}));
        // Read, the file would have opened the port it names.
        QCOMPARE(w.list()->currentText(), QStringLiteral("Synth A"));
        w.pick(1);
        QCOMPARE(w.form->MidiOutput1->ProductName(), "Synth B");
        QCOMPARE(w.prompts.boxes(),
                 QStringList{QStringLiteral("Warning: The chosen port is not remembered for the "
                                            "next run: %1 is larger than 1 MiB, more than any "
                                            "settings file of the editor.")
                                 .arg(file)});
        QFile settings(file);
        QCOMPARE(settings.size(), 1024 * 1024 + 1);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.read(64), head);
    }

    // Where the chosen port cannot be written, the port is still used in
    // this run; the first pick says in a warning box, naming the file, that
    // it is not remembered, and standard error says so once per run.
    void portThatCannotBeRemembered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("configuration folder not writable") << "home";
        QTest::addRow("korvan folder read-only") << "folder";
        QTest::addRow("settings file read-only") << "file";
        QTest::addRow("korvan a plain file") << "plain";
    }
    void portThatCannotBeRemembered()
    {
        QFETCH(QString, kind);
        if (!inOwnProcess()) {
            const QString log =
                runInOwnProcess("portThatCannotBeRemembered", QTest::currentDataTag());
            QVERIFY2(
                log.contains(QStringLiteral("PASS   : TestPorts::portThatCannotBeRemembered(")) &&
                    !log.contains(QStringLiteral("(the case failed)")),
                qPrintable(log));
            return;
        }
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto restore = settingsIn(home.path());
        const QString folder = home.filePath(QStringLiteral("korvan"));
        const QString file = folder + QStringLiteral("/korvan-editor.conf");
        const QByteArray before = "[midi]\noutputPort=Synth A\n";
        const QFile::Permissions readOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(home.path(), readOnly | QFile::WriteOwner);
            QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
        });
        if (kind == "plain" || kind == "file") {
            if (kind == "file")
                QVERIFY(QDir(home.path()).mkdir(QStringLiteral("korvan")));
            QFile settings(kind == "file" ? file : folder);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(before);
            settings.close();
            QVERIFY(settings.setPermissions(QFile::ReadOwner | QFile::ReadOther));
        }
        if (kind == "folder")
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("korvan")) &&
                    QFile::setPermissions(folder, readOnly));
        if (kind == "home")
            QVERIFY(QFile::setPermissions(home.path(), readOnly));

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("korvan-editor: %1 cannot be written; the "
                                                       "chosen port is not remembered.")
                                            .arg(file)));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cannot be written")));
        Window w(ports({"Synth A", "Synth B", "Synth C"}));
        w.pick(1);
        w.pick(2);
        QCOMPARE(w.form->MidiOutput1->ProductName(), "Synth C");
        QVERIFY(w.sendControlsEnabled());
        QCOMPARE(w.prompts.boxes(),
                 QStringList{QStringLiteral("Warning: The chosen port is not remembered for the "
                                            "next run: %1 cannot be written.")
                                 .arg(file)});
        if (kind == "file") {
            QFile settings(file);
            QVERIFY(settings.open(QIODevice::ReadOnly));
            QCOMPARE(settings.readAll(), before);
        }
        QVERIFY(!QFile::exists(file) || kind == "file");
    }

    // Last: these end the application's message loop.
    void exitMenuClosesThePort()
    {
        Window w({port("Synth A")});
        w.clickSend(); // still in flight when the window closes
        QTimer::singleShot(0, w.form.get(), [&w] { w.find<QAction>("Exit1")->trigger(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // only if it never ends
        QCOMPARE(QCoreApplication::exec(), 0);
        // Closed by FormClose, while the window still exists.
        QCOMPARE(w.midi.openHandles(), std::size_t(0));
        QCOMPARE(w.midi.callCount("midiOutReset"), std::size_t(1));
        QCOMPARE(w.midi.callCount("midiOutClose"), std::size_t(1));
        w.form.reset();
        QCOMPARE(w.midi.callCount("midiOutClose"), std::size_t(1));
    }

    void exitButtonLeavesThePortToTheComponent()
    {
        Window w({port("Synth A")});
        w.clickSend();
        QTimer::singleShot(0, w.form.get(),
                           [&w] { QTest::mouseClick(w.find("Button2"), Qt::LeftButton); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(w.midi.openHandles(), std::size_t(1));
        QCOMPARE(w.midi.callCount("midiOutClose"), std::size_t(0));
        // The port component closes it as it goes with the window.
        w.form.reset();
        QCOMPARE(w.midi.openHandles(), std::size_t(0));
        QCOMPARE(w.midi.callCount("midiOutClose"), std::size_t(1));
    }
};

int runPortsTests(int argc, char** argv)
{
    TestPorts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ports.moc"
