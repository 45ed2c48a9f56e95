#pragma once

// A JACK server of our own with the dummy driver, and jack_midi_dump as a
// receiving client nobody here wrote. The including test defines KORVAN_TOOL,
// the korvan-tool that lists the ports.
//
// With KORVAN_E2E_SERVER=pipewire in the environment (and the test run
// under pw-jack, so that it and its children load PipeWire's JACK library)
// the server is a headless PipeWire instead, started with PIPEWIRE_CONF and
// a runtime folder of its own, clocked by its dummy driver.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>

namespace korvan::test {

// Ticks every 20 ms while it exists and keeps the longest time the event
// loop went without running, to show that nothing blocked it.
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
        m_ticker.start(20);
    }

    qint64 longestGap() const { return m_longestGap; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

inline constexpr int Timeout = 10000;

// Whether this run's JACK server is PipeWire (see above).
inline bool onPipeWire()
{
    return qgetenv("KORVAN_E2E_SERVER") == "pipewire";
}

// Points libjack, in this process and in every child started later, at a
// server name that nothing runs under.
inline void pointAtNoServer(const QString& name)
{
    qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    // PipeWire's JACK library goes by its own remote's name instead.
    qputenv("PIPEWIRE_REMOTE", name.toUtf8());
}

inline QString uniqueName(const char* what)
{
    static int serial = 0;
    return QStringLiteral("korvan-%1-%2-%3")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid())
        .arg(++serial);
}

// A child that outlives a crashed test would keep its JACK server running.
inline void dieWithUs(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The events that jack_midi_dump has printed, one byte array each.
inline QList<QByteArray> dumpedEvents(const QByteArray& output)
{
    QList<QByteArray> events;
    for (const QByteArray& line : output.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray event;
        // The bytes come first as hex pairs; a note on is followed by its
        // description in words.
        for (const QByteArray& word : line.mid(colon + 1).simplified().split(' ')) {
            bool ok = false;
            const int value = word.toInt(&ok, 16);
            if (word.size() != 2 || !ok)
                break;
            event.append(char(value));
        }
        events << event;
    }
    return events;
}

// A further receiving client, jack_midi_dump under the given client name, on
// the server that the running JackRig set up.
class Receiver {
public:
    explicit Receiver(QString name) : m_name(std::move(name)) {}
    ~Receiver() { stop(); }

    QString port() const { return m_name + QStringLiteral(":input"); }
    bool start();
    void stop();
    QList<QByteArray> received()
    {
        m_output += m_dump.readAllStandardOutput();
        return dumpedEvents(m_output);
    }

private:
    QString m_name;
    QProcess m_dump;
    QByteArray m_output;
};

// A JACK server of our own with the dummy driver, and jack_midi_dump as the
// receiving client. Both are stopped when this goes away.
class JackRig {
public:
    QString server = uniqueName("server");
    QString receiver = uniqueName("rx");
    QString receiverPort() const { return receiver + QStringLiteral(":input"); }

    // The server's process: jackd, or pipewire on a PipeWire run.
    QProcess jackd;
    QProcess dump;

    // Frames per period (PipeWire: the forced quantum), set before start().
    int period = 1024;
    // jackd only: synchronous mode (-S), where a period ends only when
    // every client has run in it. In the default asynchronous mode a client
    // that is late for a period misses it, and an event written for it in
    // that period is lost inside the server, where no sender can see it.
    // KORVAN_E2E_SYNCHRONOUS=1 makes it the default, for builds whose
    // instrumented clients are too slow for a period (ThreadSanitizer).
    bool synchronous = qEnvironmentVariableIntValue("KORVAN_E2E_SYNCHRONOUS") == 1;
    // The server's output goes nowhere: at a short period jackd reports
    // late periods many times a second, and a pipe nobody reads during a
    // long test would fill up and stop the server.
    bool quietServer = false;

    // Points libjack, in this process and in every child started later, at
    // this rig's server; start() does it.
    void useServer() const
    {
        qputenv("JACK_DEFAULT_SERVER", server.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        qunsetenv("PIPEWIRE_REMOTE");
        if (onPipeWire())
            qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    // With `withReceiver` false the server has no MIDI input to list.
    bool start(bool withReceiver = true)
    {
        useServer();
        jackd.setProcessChannelMode(QProcess::MergedChannels);
        if (quietServer)
            jackd.setStandardOutputFile(QProcess::nullDevice());
        dieWithUs(jackd);
        dieWithUs(dump);
        if (!(onPipeWire() ? startPipeWire() : startJackd()))
            return false;
        if (!withReceiver)
            return true;
        dump.start(QStringLiteral("jack_midi_dump"), {receiver});
        if (!dump.waitForStarted(Timeout))
            return false;
        return waitForPort(receiverPort());
    }

    bool startJackd()
    {
        QStringList args = {QStringLiteral("-n"), server, QStringLiteral("--no-realtime")};
        if (synchronous)
            args << QStringLiteral("-S");
        args << QStringLiteral("-d") << QStringLiteral("dummy") << QStringLiteral("-p")
             << QString::number(period);
        jackd.start(QStringLiteral("jackd"), args);
        if (!jackd.waitForStarted(Timeout))
            return false;
        QProcess wait;
        wait.start(QStringLiteral("jack_wait"),
                   {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("10"),
                    QStringLiteral("-s"), server});
        return wait.waitForFinished(Timeout + 2000) && wait.exitCode() == 0;
    }

    // No session bus and no session manager: the configuration holds all
    // the server needs, and the dummy driver clocks every client.
    bool startPipeWire()
    {
#ifdef PIPEWIRE_CONF
        if (!m_runtime.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        jackd.setProcessEnvironment(env);
        jackd.start(QStringLiteral("pipewire"),
                    {QStringLiteral("-c"), QStringLiteral(PIPEWIRE_CONF)});
        if (!jackd.waitForStarted(Timeout))
            return false;
        // pw-metadata answers once the server does; it sets the period.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < Timeout) {
            QProcess metadata;
            metadata.start(QStringLiteral("pw-metadata"),
                           {QStringLiteral("-n"), QStringLiteral("settings"), QStringLiteral("0"),
                            QStringLiteral("clock.force-quantum"), QString::number(period)});
            if (metadata.waitForFinished(Timeout) && metadata.exitCode() == 0 &&
                QFile::exists(m_runtime.filePath(QStringLiteral("pipewire-0"))))
                return true;
            if (jackd.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
#endif
        return false;
    }

    static QString ports()
    {
        QProcess tool;
        tool.start(QStringLiteral(KORVAN_TOOL), {QStringLiteral("ports")});
        tool.waitForFinished(Timeout);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    static bool waitForPort(const QString& name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < Timeout) {
            if (ports().contains(QLatin1Char('\t') + name + QLatin1Char('\n')))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The events jack_midi_dump has printed so far, one byte array each.
    QList<QByteArray> received()
    {
        m_output += dump.readAllStandardOutput();
        return dumpedEvents(m_output);
    }

    // Stops or continues the server as a debugger or a frozen machine would.
    void pause(bool paused)
    {
        ::kill(pid_t(jackd.processId()), paused ? SIGSTOP : SIGCONT);
    }

    // A JACK server killed outright keeps its slot in JACK's server
    // registry, and once its few slots are taken no server starts on the
    // machine any more: give it time to end by itself.
    //
    // SIGINT, which jackd, jack_midi_dump and e2e-receiver all take as the
    // word to close their client and end. jack_midi_dump has no handler for
    // SIGTERM and dies of it on the spot; a client that dies in the middle
    // of a period it was woken for holds a synchronous server (-S) up until
    // the client timeout, five seconds, and two such deaths in a row were
    // enough for the next receiver not to show within Timeout.
    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGINT);
            if (!p.waitForFinished(Timeout)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }

    ~JackRig()
    {
        stop(dump);
        stop(jackd);
        removeLeftovers();
    }

    // Even a server that ends cleanly leaves its semaphore files behind in
    // /dev/shm; with a name of its own per run they would pile up.
    void removeLeftovers() const
    {
        if (jackd.state() != QProcess::NotRunning)
            return;
        QDir shm(QStringLiteral("/dev/shm"));
        const QStringList leftovers =
            shm.entryList({QStringLiteral("jack_sem.*_") + server + QStringLiteral("_*"),
                           QStringLiteral("jack_") + server + QStringLiteral("_*")},
                          QDir::Files | QDir::System);
        for (const QString& name : leftovers)
            shm.remove(name);
    }

private:
    QByteArray m_output;
    QTemporaryDir m_runtime; // PipeWire's socket, on a PipeWire run
};

// e2e-receiver under the given client name, on the server that the running
// rig set up: it prints and flushes every event it gets, of any kind and
// size, so that a count of them is exact.
class CountingReceiver {
public:
    explicit CountingReceiver(QString name) : m_name(std::move(name)) {}
    ~CountingReceiver() { JackRig::stop(m_process); }

    QString port() const { return m_name + QStringLiteral(":input"); }
    bool start()
    {
#ifdef E2E_RECEIVER
        dieWithUs(m_process);
        m_process.start(QStringLiteral(E2E_RECEIVER), {m_name});
        return m_process.waitForStarted(Timeout) && JackRig::waitForPort(port());
#else
        return false;
#endif
    }
    QList<QByteArray> received()
    {
        m_output += m_process.readAllStandardOutput();
        return dumpedEvents(m_output);
    }

private:
    QString m_name;
    QProcess m_process;
    QByteArray m_output;
};

inline bool Receiver::start()
{
    dieWithUs(m_dump);
    m_dump.start(QStringLiteral("jack_midi_dump"), {m_name});
    return m_dump.waitForStarted(Timeout) && JackRig::waitForPort(port());
}

inline void Receiver::stop()
{
    JackRig::stop(m_dump);
}

} // namespace korvan::test
